#include "highlight/KPLFencedCodeBlockHighlighterRegexpData.h"

#include <cstring>

namespace {

// The patterns that rows share. Each is an ICU regular expression.
constexpr const char *kNumber =
    R"re((?<!\w)(((0x[0-9a-fA-F]+)|(([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?))[fFlLuU]{0,2})(?!\w))re";
constexpr const char *kUrl = R"re(((https?|mailto|ftp|file)://([-\w\.]+)+(:\d+)?(/([\w/_\.]*(\?\S+)?)?)?))re";
constexpr const char *kAttribute = R"re((\.[^\d]\w+))re";
constexpr const char *kCharacter = R"re(('.'))re";
constexpr const char *kPreprocessor = R"re((#.*?)[\r\n])re";

enum class String { None, Common, At, Either, Single, Dollar };
enum class Comment { None, Slash, SlashBare, Hash, Percent, DashDash, Semicolon, Quote, Star, Bang, ColonColon, At, Backtick };
enum class Doc { None, C, CBare, Html, Paren, PercentBrace, AsmMips, D, Erl, Haskell, Lisp, Lua, Pascal, Udo };

const char *stringPattern(String kind)
{
    switch (kind) {
    case String::None: return nullptr;
    case String::Common: return R"re(("(?:[^"\\]|\\.)*"))re";
    case String::At: return R"re((@?"(?:[^"\\]|\\.)*"))re";
    case String::Either: return R"re((["|']{1}(?:[^["|']\\]|\\.)*["|']{1}))re";
    case String::Single: return R"re(('(?:[^"\\]|\\.)*'))re";
    case String::Dollar: return R"re((\$(?:[^"\\]|\\.)*\$))re";
    }
    return nullptr;
}

// A line comment runs from its opening mark up to and including the line break.
QString commentPattern(Comment kind)
{
    const char *mark = nullptr;
    switch (kind) {
    case Comment::None: return QString();
    case Comment::SlashBare: return QStringLiteral(R"re(//[^"\n\r]*(?:"[^"\n\r]*"[^"\n\r]*)*[\r\n])re");
    case Comment::Slash: mark = R"re(\/\/)re"; break;
    case Comment::Hash: mark = "#"; break;
    case Comment::Percent: mark = "%"; break;
    case Comment::DashDash: mark = "--"; break;
    case Comment::Semicolon: mark = ";"; break;
    case Comment::Quote: mark = "'"; break;
    case Comment::Star: mark = R"re(\*)re"; break;
    case Comment::Bang: mark = "!"; break;
    case Comment::ColonColon: mark = "::"; break;
    case Comment::At: mark = "@"; break;
    case Comment::Backtick: mark = "`"; break;
    }
    return QStringLiteral("(") + QLatin1String(mark)
           + QStringLiteral(R"re([^"\n\r]*(?:"[^"\n\r]*"[^"\n\r]*)*[\r\n]))re");
}

// Block comments: the whole comment, and its delimiters.
std::pair<const char *, const char *> docPatterns(Doc kind)
{
    switch (kind) {
    case Doc::None: return {nullptr, nullptr};
    case Doc::C: return {R"re(\/\*(.*?)\*\/)re", R"re((\/\*|\*\/))re"};
    case Doc::CBare: return {R"re(/\*(.*?)\*/)re", R"re((/\*|\*/))re"};
    case Doc::Html: return {R"re(<!--(.*?)-->)re", R"re((<!--|-->))re"};
    case Doc::Paren: return {R"re(\(\*(.*?)\*\))re", R"re((\(\*|\*\)))re"};
    case Doc::PercentBrace: return {R"re(%\{(.*?)%\})re", R"re((%\{|%\}))re"};
    case Doc::AsmMips: return {R"re(\*\/(.*?)\/\*)re", R"re((\*\/|\/\*))re"};
    case Doc::D: return {R"re(\/\+(.*?)\+\/)re", R"re((\/\+|\+\/))re"};
    case Doc::Erl: return {R"re(%(.*?)%)re", R"re((%|%))re"};
    case Doc::Haskell: return {R"re(\{-(.*?)-\})re", R"re((\{-|-\}))re"};
    case Doc::Lisp: return {R"re(#\|(.*?)\|#)re", R"re((#\||\|#))re"};
    case Doc::Lua: return {R"re(--\[\[(.*?)]])re", R"re((--\[\[|]]))re"};
    case Doc::Pascal: return {R"re(\{(.*?)\})re", R"re((\{|\}))re"};
    case Doc::Udo: return {R"re(!begin_comment(.*?)!end_comment)re", R"re((!begin_comment|!end_comment))re"};
    }
    return {nullptr, nullptr};
}

struct LanguageRow {
    const char *name;
    const char *keywords; // the language's words joined by "|", or nullptr
    String string;
    Comment comment;
    Doc doc;
    bool cFamilyExtras; // attribute, character and preprocessor patterns
};

// The language table. The keyword lists hold each language's reserved words and common
// built-in names; punctuation inside a word is escaped.
const LanguageRow kRows[] = {
    {"actionscript", R"re(as|break|case|catch|class|continue|default|delete|do|dynamic|else|extends|false|finally|for|function|get|if|implements|import|in|instanceof|interface|intrinsic|new|null|private|public|return|set|static|super|switch|this|throw|true|try|typeof|undefined|var|void|while|with|_root|_parent|_global|trace)re",
     String::Common, Comment::Slash, Doc::C, false},
    {"actionscript3", R"re(as|break|case|catch|class|const|continue|default|delete|do|dynamic|each|else|extends|false|final|finally|for|function|get|if|implements|import|in|include|instanceof|interface|internal|is|namespace|native|new|null|override|package|private|protected|public|return|set|static|super|switch|this|throw|true|try|typeof|undefined|use|var|void|while|with|int|uint|Number|String|Boolean|Array|Object)re",
     String::Common, Comment::Slash, Doc::C, false},
    {"active4d", R"re(if|else|end if|case of|end case|while|end while|repeat|until|for|end for|for each|end for each|method|end method|library|end library|return|break|continue|import|include|define|true|false|self)re",
     String::Common, Comment::Backtick, Doc::C, false},
    {"ada", R"re(abort|abs|abstract|accept|access|aliased|all|and|array|at|begin|body|case|constant|declare|delay|delta|digits|do|else|elsif|end|entry|exception|exit|for|function|generic|goto|if|in|interface|is|limited|loop|mod|new|not|null|of|or|others|out|overriding|package|pragma|private|procedure|protected|raise|range|record|rem|renames|requeue|return|reverse|select|separate|some|subtype|synchronized|tagged|task|terminate|then|type|until|use|when|while|with|xor)re",
     String::Common, Comment::DashDash, Doc::None, false},
    {"ampl", R"re(minimize|maximize|subject to|subj to|s\.t\.|param|var|set|in|within|integer|binary|default|sum|prod|max|min|if|then|else|for|let|data|model|solve|display|option|printf|check|objective|node|arc|union|inter|diff|symdiff|cross|setof|by|ordered|circular|card|Infinity)re",
     String::Common, Comment::Hash, Doc::None, false},
    {"apache", R"re(AddHandler|AddType|Alias|Allow|AllowOverride|AuthName|AuthType|AuthUserFile|Deny|DirectoryIndex|DocumentRoot|ErrorDocument|ErrorLog|Include|Listen|LoadModule|LogFormat|Options|Order|Redirect|RewriteBase|RewriteCond|RewriteEngine|RewriteRule|Require|ServerAdmin|ServerAlias|ServerName|ServerRoot|SetEnv|SetHandler|User|Group|VirtualHost|Directory|Files|FilesMatch|Location|LocationMatch|IfModule|On|Off|All|None)re",
     String::Common, Comment::Hash, Doc::None, false},
    {"applescript", R"re(about|above|after|against|and|apart from|around|as|aside from|at|back|before|beginning|behind|below|beneath|beside|between|but|by|considering|contain|contains|continue|copy|div|does|eighth|else|end|equal|equals|error|every|exit|false|fifth|first|for|fourth|from|front|get|given|global|if|ignoring|in|instead of|into|is|it|its|last|local|me|middle|mod|my|ninth|not|of|on|onto|or|out of|over|prop|property|put|ref|reference|repeat|return|returning|script|second|set|seventh|since|sixth|some|tell|tenth|that|the|then|third|through|thru|timeout|times|to|transaction|true|try|until|where|while|whose|with|without)re",
     String::Common, Comment::DashDash, Doc::Paren, false},
    {"asm-mips", R"re(add|addi|addiu|addu|and|andi|beq|bgez|bgtz|blez|bltz|bne|div|divu|j|jal|jalr|jr|la|lb|lbu|lh|lhu|li|lui|lw|mfhi|mflo|move|mult|multu|nop|nor|or|ori|sb|sh|sll|sllv|slt|slti|sltiu|sltu|sra|srl|srlv|sub|subu|sw|syscall|xor|xori|\.data|\.text|\.globl|\.word|\.byte|\.asciiz|\.ascii|\.space|\.align)re",
     String::Common, Comment::Hash, Doc::AsmMips, false},
    {"asm-x86", R"re(mov|movzx|movsx|lea|push|pop|add|sub|mul|imul|div|idiv|inc|dec|neg|and|or|xor|not|shl|shr|sal|sar|rol|ror|cmp|test|jmp|je|jne|jz|jnz|jg|jge|jl|jle|ja|jae|jb|jbe|call|ret|loop|int|nop|hlt|cli|sti|eax|ebx|ecx|edx|esi|edi|esp|ebp|rax|rbx|rcx|rdx|rsi|rdi|rsp|rbp|ax|bx|cx|dx|al|ah|bl|bh|cl|ch|dl|dh|section|segment|global|extern|db|dw|dd|dq|resb|resw|resd|equ|times|byte|word|dword|qword|ptr)re",
     String::Common, Comment::Semicolon, Doc::None, false},
    {"asp-js", R"re(break|case|catch|continue|default|delete|do|else|false|finally|for|function|if|in|instanceof|new|null|return|switch|this|throw|true|try|typeof|var|void|while|with|Response|Request|Server|Session|Application|Write|Redirect)re",
     String::Common, Comment::Slash, Doc::C, false},
    {"asp-vb", R"re(And|As|Call|Case|Class|Const|Dim|Do|Each|Else|ElseIf|Empty|End|Eqv|Erase|Error|Exit|Explicit|False|For|Function|Get|If|In|Is|Let|Loop|Mod|New|Next|Not|Nothing|Null|On|Option|Or|Private|Property|Public|Randomize|ReDim|Rem|Resume|Select|Set|Step|Sub|Then|To|True|Until|Wend|While|With|Xor|Response|Request|Server|Session|Application)re",
     String::Common, Comment::Quote, Doc::None, false},
    {"aspdotnet-cs", R"re(abstract|as|base|bool|break|byte|case|catch|char|checked|class|const|continue|decimal|default|delegate|do|double|else|enum|event|explicit|extern|false|finally|fixed|float|for|foreach|goto|if|implicit|in|int|interface|internal|is|lock|long|namespace|new|null|object|operator|out|override|params|private|protected|public|readonly|ref|return|sbyte|sealed|short|sizeof|stackalloc|static|string|struct|switch|this|throw|true|try|typeof|uint|ulong|unchecked|unsafe|ushort|using|virtual|void|volatile|while|var|async|await|dynamic|get|set|value|yield|partial|where|record|#if|#else|#elif|#endif|#define|#undef|#region|#endregion|Page|Response|Request|Server|Session|ViewState|IsPostBack)re",
     String::Common, Comment::Slash, Doc::C, false},
    {"aspdotnet-vb", R"re(AddHandler|AddressOf|Alias|And|AndAlso|As|Boolean|ByRef|Byte|ByVal|Call|Case|Catch|CBool|CByte|CChar|CDate|CDbl|CDec|Char|CInt|Class|CLng|CObj|Const|Continue|CSByte|CShort|CSng|CStr|CType|Date|Decimal|Declare|Default|Delegate|Dim|DirectCast|Do|Double|Each|Else|ElseIf|End|EndIf|Enum|Erase|Error|Event|Exit|False|Finally|For|Friend|Function|Get|GetType|Global|GoTo|Handles|If|Implements|Imports|In|Inherits|Integer|Interface|Is|IsNot|Let|Lib|Like|Long|Loop|Me|Mod|Module|MustInherit|MustOverride|MyBase|MyClass|Namespace|New|Next|Not|Nothing|Object|Of|On|Operator|Option|Optional|Or|OrElse|Overloads|Overridable|Overrides|ParamArray|Partial|Private|Property|Protected|Public|RaiseEvent|ReadOnly|ReDim|Rem|RemoveHandler|Resume|Return|Select|Set|Shadows|Shared|Short|Single|Static|Step|Stop|String|Structure|Sub|SyncLock|Then|Throw|To|True|Try|TryCast|TypeOf|UInteger|ULong|UShort|Using|Variant|Wend|When|While|With|WithEvents|WriteOnly|Xor|Page|Response|Request|Server|Session|ViewState|IsPostBack)re",
     String::Common, Comment::Quote, Doc::None, false},
    {"awk", R"re(BEGIN|END|function|if|else|while|for|in|do|break|continue|next|nextfile|exit|return|delete|getline|print|printf|length|substr|index|split|sub|gsub|match|sprintf|tolower|toupper|system|close|NR|NF|FS|OFS|RS|ORS|FILENAME|FNR)re",
     String::Common, Comment::Hash, Doc::None, false},
    {"batch", R"re(echo|set|if|else|goto|call|exit|for|in|do|not|exist|errorlevel|defined|setlocal|endlocal|shift|pause|rem|cd|chdir|copy|del|dir|md|mkdir|move|ren|rd|rmdir|start|type|cls|title|pushd|popd|EQU|NEQ|LSS|LEQ|GTR|GEQ|ECHO|SET|IF|ELSE|GOTO|CALL|EXIT|FOR|IN|DO|NOT|EXIST|REM|@echo)re",
     String::Common, Comment::ColonColon, Doc::None, false},
    {"c", R"re(char|double|enum|float|int|long|short|signed|struct|typedef|union|unsigned|void|auto|const|extern|register|static|volatile|break|case|continue|default|do|else|for|goto|if|return|sizeof|switch|while|asm|asmlinkage|far|huge|inline|near|pascal|true|false|NULL|#include|#define|#warning|#error|#ifdef|#ifndef|#endif|#else)re",
     String::Common, Comment::Slash, Doc::C, false},
    {"cobol", R"re(ACCEPT|ADD|CALL|CLOSE|COMPUTE|COPY|DATA|DELETE|DISPLAY|DIVIDE|DIVISION|ELSE|END-IF|END-PERFORM|ENVIRONMENT|EVALUATE|EXIT|FD|FILE|GOBACK|GO|IDENTIFICATION|IF|INITIALIZE|INPUT|INSPECT|MOVE|MULTIPLY|OPEN|OUTPUT|PERFORM|PIC|PICTURE|PROCEDURE|PROGRAM-ID|READ|REDEFINES|RETURN|REWRITE|SECTION|SELECT|SET|STOP|RUN|STRING|SUBTRACT|THEN|UNTIL|VALUE|VARYING|WHEN|WORKING-STORAGE|WRITE|ZERO|ZEROS|SPACES)re",
     String::Common, Comment::Star, Doc::None, false},
    {"coldfusion", R"re(cfif|cfelse|cfelseif|cfset|cfoutput|cfquery|cfloop|cfinclude|cffunction|cfargument|cfreturn|cfcomponent|cfscript|cftry|cfcatch|cfthrow|cfparam|cfabort|cfdump|cflocation|cfmail|cfswitch|cfcase|cfdefaultcase|var|function|return|if|else|for|while|in|true|false|and|or|not|eq|neq|gt|lt|gte|lte)re",
     String::Common, Comment::Slash, Doc::C, false},
    {"cpp", R"re(char|double|enum|float|int|long|short|signed|struct|typedef|union|unsigned|void|auto|const|extern|register|static|volatile|break|case|continue|default|do|else|for|goto|if|return|sizeof|switch|while|asm|asmlinkage|far|huge|inline|near|pascal|true|false|NULL|#include|#define|#warning|#error|#ifdef|#ifndef|#endif|#else|alignas|alignof|bool|catch|class|const_cast|constexpr|consteval|constinit|decltype|delete|dynamic_cast|explicit|export|friend|mutable|namespace|new|noexcept|nullptr|operator|private|protected|public|reinterpret_cast|static_assert|static_cast|template|this|thread_local|throw|try|typeid|typename|using|virtual|wchar_t|char8_t|char16_t|char32_t|concept|requires|co_await|co_return|co_yield|override|final|#if|#elif|#pragma|#undef)re",
     String::Common, Comment::Slash, Doc::C, false},
    {"csharp", R"re(abstract|as|base|bool|break|byte|case|catch|char|checked|class|const|continue|decimal|default|delegate|do|double|else|enum|event|explicit|extern|false|finally|fixed|float|for|foreach|goto|if|implicit|in|int|interface|internal|is|lock|long|namespace|new|null|object|operator|out|override|params|private|protected|public|readonly|ref|return|sbyte|sealed|short|sizeof|stackalloc|static|string|struct|switch|this|throw|true|try|typeof|uint|ulong|unchecked|unsafe|ushort|using|virtual|void|volatile|while|var|async|await|dynamic|get|set|value|yield|partial|where|record|#if|#else|#elif|#endif|#define|#undef|#region|#endregion)re",
     String::Common, Comment::Slash, Doc::C, false},
    {"csound", R"re(instr|endin|opcode|endop|sr|kr|ksmps|nchnls|0dbfs|if|then|else|elseif|endif|goto|kgoto|igoto|tigoto|while|do|od|until|oscil|oscili|poscil|out|outs|xin|xout|init|linseg|expseg|line|rand|table|tablei|ftgen|print|printk|prints)re",
     String::Common, Comment::Semicolon, Doc::None, false},
    {"css", nullptr,
     String::Common, Comment::Slash, Doc::C, false},
    {"d", R"re(abstract|alias|align|asm|assert|auto|body|bool|break|byte|case|cast|catch|char|class|const|continue|dchar|debug|default|delegate|delete|deprecated|do|double|else|enum|export|extern|false|final|finally|float|for|foreach|foreach_reverse|function|goto|if|immutable|import|in|inout|int|interface|invariant|is|lazy|long|mixin|module|new|nothrow|null|out|override|package|pragma|private|protected|public|pure|real|ref|return|scope|shared|short|static|struct|super|switch|synchronized|template|this|throw|true|try|typeid|typeof|ubyte|uint|ulong|union|unittest|ushort|version|void|wchar|while|with)re",
     String::Common, Comment::Slash, Doc::D, false},
    {"dylan", R"re(above|afterwards|begin|below|block|by|case|class|cleanup|constant|create|define|else|elseif|end|exception|export|finally|for|from|function|generic|handler|if|import|in|inherited|instance|interface|keyed-by|let|library|local|macro|method|module|otherwise|primary|repeat|select|signal|slot|subclass|then|to|unless|until|use|variable|virtual|when|while|#t|#f)re",
     String::Common, Comment::Slash, Doc::C, false},
    {"eiffel", R"re(agent|alias|all|and|as|assign|attribute|check|class|convert|create|Current|debug|deferred|do|else|elseif|end|ensure|expanded|export|external|False|feature|from|frozen|if|implies|inherit|inspect|invariant|like|local|loop|not|note|obsolete|old|once|only|or|Precursor|redefine|rename|require|rescue|Result|retry|select|separate|then|True|TUPLE|undefine|until|variant|Void|when|xor)re",
     String::Common, Comment::DashDash, Doc::None, false},
    {"erl", R"re(after|and|andalso|band|begin|bnot|bor|bsl|bsr|bxor|case|catch|cond|div|end|fun|if|let|not|of|or|orelse|receive|rem|try|when|xor|-module|-export|-import|-define|-record|-include|true|false|self|spawn)re",
     String::Common, Comment::Percent, Doc::Erl, false},
    {"eztpl", R"re(if|elseif|else|foreach|as|section|set|let|def|undef|include|switch|case|while|do|delimiter|cache-block|literal|append-block|run-once|true|false|and|or|not)re",
     String::Common, Comment::Slash, Doc::C, false},
    {"fortran", R"re(program|end|subroutine|function|module|use|implicit|none|integer|real|double|precision|complex|logical|character|parameter|dimension|allocatable|allocate|deallocate|intent|in|out|inout|if|then|else|elseif|endif|do|enddo|while|call|return|stop|continue|goto|print|write|read|format|open|close|contains|select|case|type|public|private|pure|elemental|recursive|result|interface|PROGRAM|END|SUBROUTINE|FUNCTION|INTEGER|REAL|IF|THEN|ELSE|DO|CALL|RETURN|\.true\.|\.false\.|\.and\.|\.or\.|\.not\.|\.eq\.|\.ne\.|\.lt\.|\.gt\.|\.le\.|\.ge\.)re",
     String::Common, Comment::Bang, Doc::None, false},
    {"freefem", R"re(border|mesh|fespace|func|macro|problem|solve|varf|matrix|real|int|bool|complex|string|ofstream|ifstream|for|while|if|else|break|continue|return|include|load|plot|cout|endl|buildmesh|movemesh|adaptmesh|int1d|int2d|int3d|on|dx|dy|dz|convect|square|pi|true|false)re",
     String::Common, Comment::Slash, Doc::C, false},
    {"fsharp", R"re(abstract|and|as|assert|base|begin|class|default|delegate|do|done|downcast|downto|elif|else|end|exception|extern|false|finally|fixed|for|fun|function|global|if|in|inherit|inline|interface|internal|lazy|let|match|member|module|mutable|namespace|new|not|null|of|open|or|override|private|public|rec|return|select|sig|static|struct|then|to|true|try|type|upcast|use|val|void|when|while|with|yield)re",
     String::Common, Comment::Slash, Doc::C, false},
    {"gedcom", R"re(HEAD|TRLR|INDI|FAM|NAME|SEX|BIRT|DEAT|MARR|DIV|DATE|PLAC|FAMC|FAMS|HUSB|WIFE|CHIL|NOTE|SOUR|OBJE|REPO|SUBM|GEDC|VERS|FORM|CHAR|CONT|CONC|BURI|CHR|OCCU|RESI|TITL|EVEN|ADDR|PHON|FILE|TYPE)re",
     String::Common, Comment::None, Doc::None, false},
    {"gnuassembler", R"re(\.section|\.text|\.data|\.bss|\.globl|\.global|\.type|\.size|\.align|\.byte|\.word|\.long|\.quad|\.ascii|\.asciz|\.string|\.equ|\.set|\.macro|\.endm|\.include|\.if|\.endif|\.else|\.rept|\.endr|\.comm|\.lcomm|\.space|\.zero|\.file|\.ident|mov|movl|movq|push|pushl|pushq|pop|popl|popq|add|addl|sub|subl|call|ret|jmp|je|jne|cmp|cmpl|lea|leal|leaq|ldr|str|b|bl|bx)re",
     String::Common, Comment::At, Doc::C, false},
    {"go", R"re(break|case|chan|const|continue|default|defer|else|fallthrough|for|func|go|goto|if|import|interface|map|package|range|return|select|struct|switch|type|var|bool|byte|complex64|complex128|error|float32|float64|int|int8|int16|int32|int64|rune|string|uint|uint8|uint16|uint32|uint64|uintptr|any|true|false|iota|nil|append|cap|close|copy|delete|len|make|new|panic|print|println|recover)re",
     String::Common, Comment::Slash, Doc::C, false},
    {"haskell", R"re(case|class|data|default|deriving|do|else|forall|foreign|if|import|in|infix|infixl|infixr|instance|let|module|newtype|of|qualified|then|type|where|as|hiding|True|False|Nothing|Just|Left|Right|return|IO|Int|Integer|Bool|Char|String|Maybe|Either|Double|Float)re",
     String::Common, Comment::DashDash, Doc::Haskell, false},
    {"header", R"re(char|double|enum|float|int|long|short|signed|struct|typedef|union|unsigned|void|auto|const|extern|register|static|volatile|break|case|continue|default|do|else|for|goto|if|return|sizeof|switch|while|asm|asmlinkage|far|huge|inline|near|pascal|true|false|NULL|#include|#define|#warning|#error|#ifdef|#ifndef|#endif|#else)re",
     String::Common, Comment::Slash, Doc::C, false},
    {"html", nullptr,
     String::Common, Comment::None, Doc::Html, false},
    {"idl", R"re(and|begin|break|case|common|compile_opt|continue|do|else|end|endcase|endelse|endfor|endforeach|endif|endrep|endswitch|endwhile|eq|for|foreach|forward_function|function|ge|goto|gt|if|inherits|le|lt|mod|ne|not|of|on_ioerror|or|pro|repeat|return|switch|then|until|while|xor)re",
     String::Common, Comment::Semicolon, Doc::None, false},
    {"java", R"re(abstract|assert|boolean|break|byte|case|catch|char|class|const|continue|default|do|double|else|enum|extends|final|finally|float|for|goto|if|implements|import|instanceof|int|interface|long|native|new|package|private|protected|public|return|short|static|strictfp|super|switch|synchronized|this|throw|throws|transient|try|void|volatile|while|var|record|sealed|permits|yield|true|false|null)re",
     String::Common, Comment::Slash, Doc::C, false},
    {"javafx", R"re(abstract|after|and|as|assert|at|attribute|before|bind|bound|break|catch|class|continue|def|delete|else|exclusive|extends|false|finally|first|for|from|function|if|import|indexof|init|insert|instanceof|into|inverse|last|lazy|mixin|mod|new|not|null|on|or|override|package|postinit|private|protected|public|public-init|public-read|replace|return|reverse|sizeof|static|step|super|then|this|throw|true|try|tween|typeof|var|where|while|with|Boolean|Integer|Number|String|Duration|Void)re",
     String::Common, Comment::Slash, Doc::C, false},
    {"javascript", R"re(break|case|catch|class|const|continue|debugger|default|delete|do|else|export|extends|false|finally|for|from|function|get|if|import|in|instanceof|let|new|null|of|return|set|static|super|switch|this|throw|true|try|typeof|undefined|var|void|while|with|yield|async|await|NaN|Infinity|interface|enum|implements|type|public|private|protected|readonly)re",
     String::Either, Comment::Slash, Doc::C, false},
    {"jsp", R"re(abstract|assert|boolean|break|byte|case|catch|char|class|const|continue|default|do|double|else|enum|extends|final|finally|float|for|goto|if|implements|import|instanceof|int|interface|long|native|new|package|private|protected|public|return|short|static|strictfp|super|switch|synchronized|this|throw|throws|transient|try|void|volatile|while|var|record|sealed|permits|yield|true|false|null|page|taglib|useBean|setProperty|getProperty|forward|param|request|response|session|application|out|pageContext|config|exception)re",
     String::Common, Comment::Slash, Doc::C, false},
    {"latex", R"re(\\begin\{document\}|\\end\{document\})re",
     String::Dollar, Comment::Percent, Doc::None, false},
    {"lilypond", R"re(\\version|\\relative|\\new|\\score|\\header|\\layout|\\midi|\\paper|\\clef|\\key|\\time|\\tempo|\\major|\\minor|\\repeat|\\alternative|\\times|\\tuplet|\\partial|\\bar|\\markup|\\include|\\set|\\override|\\context|\\with|\\lyricmode|\\chordmode|\\drummode|Staff|StaffGroup|PianoStaff|Voice|Lyrics|ChordNames|Score)re",
     String::Common, Comment::Percent, Doc::PercentBrace, false},
    {"lisp", R"re(defun|defmacro|defvar|defparameter|defconstant|defclass|defmethod|defgeneric|defstruct|defpackage|in-package|lambda|let|let\*|flet|labels|if|when|unless|cond|case|and|or|not|progn|prog1|setq|setf|loop|do|dolist|dotimes|return|return-from|block|quote|function|funcall|apply|car|cdr|cons|list|nil|t|format|declare|handler-case|unwind-protect)re",
     String::Common, Comment::Semicolon, Doc::Lisp, false},
    {"logtalk", R"re(object|end_object|protocol|end_protocol|category|end_category|public|protected|private|info|mode|dynamic|discontiguous|initialization|uses|alias|calls|imports|implements|extends|instantiates|specializes|self|this|sender|parameter|true|fail|call|is|catch|throw|findall|forall|bagof|setof|assertz|asserta|retract|atom|number|integer|var|nonvar)re",
     String::Common, Comment::Percent, Doc::C, false},
    {"lsl", R"re(default|state|event|jump|return|if|else|for|do|while|integer|float|string|key|vector|rotation|list|TRUE|FALSE|NULL_KEY|ZERO_VECTOR|ZERO_ROTATION|state_entry|state_exit|touch_start|touch_end|timer|listen|on_rez|changed|collision_start|llSay|llOwnerSay|llSetText|llListen|llSetTimerEvent|llGetOwner|llDetectedKey|llResetScript)re",
     String::Common, Comment::Slash, Doc::C, false},
    {"lua", R"re(and|break|do|else|elseif|end|false|for|function|goto|if|in|local|nil|not|or|repeat|return|then|true|until|while|self|require|print|pairs|ipairs|type|tostring|tonumber|setmetatable|getmetatable|pcall|error|table|string|math)re",
     String::Common, Comment::DashDash, Doc::Lua, false},
    {"matlab", R"re(break|case|catch|classdef|continue|else|elseif|end|for|function|global|if|otherwise|parfor|persistent|return|spmd|switch|try|while|true|false|pi|Inf|NaN|disp|zeros|ones|size|length|numel|plot|figure|hold|on|off)re",
     String::Single, Comment::Percent, Doc::PercentBrace, false},
    {"mel", R"re(if|else|for|in|while|do|switch|case|default|break|continue|return|global|proc|int|float|string|vector|matrix|true|false|on|off|yes|no|source|eval|print|size|clear|catch)re",
     String::Common, Comment::Slash, Doc::C, false},
    {"metapost", R"re(beginfig|endfig|end|draw|drawarrow|drawdblarrow|fill|filldraw|unfill|undraw|pickup|pencircle|pensquare|withcolor|withpen|dashed|evenly|withdots|label|dotlabel|dotlabels|for|endfor|forever|exitif|if|elseif|else|fi|def|vardef|enddef|primarydef|secondarydef|tertiarydef|begingroup|endgroup|save|numeric|pair|path|pen|picture|string|transform|color|boolean|true|false|and|or|not|shifted|rotated|scaled|xscaled|yscaled|slanted|transformed|reflectedabout|rotatedaround|input|verbatimtex|etex|btex)re",
     String::Common, Comment::Percent, Doc::None, false},
    {"metaslang", R"re(spec|endspec|op|def|fun|type|axiom|theorem|conjecture|import|translate|morphism|colimit|diagram|let|in|if|then|else|case|of|fn|as|where|embed|embed\?|project|quotient|choose|the|ex|fa|true|false|Nat|Integer|Boolean|String|Char|List|Option)re",
     String::Common, Comment::Percent, Doc::Paren, false},
    {"mysql", R"re(SELECT|FROM|WHERE|INSERT|INTO|VALUES|UPDATE|SET|DELETE|CREATE|DROP|ALTER|TABLE|DATABASE|INDEX|VIEW|PRIMARY|KEY|FOREIGN|REFERENCES|UNIQUE|NOT|NULL|DEFAULT|AUTO_INCREMENT|ENGINE|CHARSET|JOIN|INNER|LEFT|RIGHT|OUTER|ON|AS|AND|OR|IN|LIKE|BETWEEN|IS|ORDER|BY|GROUP|HAVING|LIMIT|OFFSET|UNION|ALL|DISTINCT|ASC|DESC|INT|INTEGER|BIGINT|VARCHAR|CHAR|TEXT|DATETIME|TIMESTAMP|DATE|FLOAT|DOUBLE|DECIMAL|BOOLEAN|IF|EXISTS|SHOW|USE|DESCRIBE|GRANT|REVOKE|BEGIN|COMMIT|ROLLBACK|select|from|where|insert|into|values|update|set|delete|create|drop|alter|table|join|on|as|and|or|not|null|order|by|group|limit)re",
     String::Common, Comment::DashDash, Doc::C, false},
    {"nemerle", R"re(abstract|and|array|as|base|catch|class|def|delegate|do|else|enum|event|extern|false|finally|for|foreach|fun|if|implements|in|interface|internal|lock|macro|match|module|mutable|namespace|new|null|out|override|params|private|protected|public|ref|sealed|static|struct|syntax|this|throw|true|try|type|typeof|unless|using|variant|virtual|void|when|where|while|with|int|string|bool|float|double|object|list)re",
     String::Common, Comment::Slash, Doc::C, false},
    {"none", nullptr,
     String::None, Comment::None, Doc::None, false},
    {"nrnhoc", R"re(begintemplate|endtemplate|public|external|objref|strdef|proc|func|obfunc|iterator|create|access|connect|insert|uninsert|forall|forsec|ifsec|if|else|for|while|break|continue|return|stop|local|localobj|print|printf|double|new|load_file|xopen|nrnmainmenu|tstop|dt|celsius|v_init|run|init|finitialize|fadvance|soma|dend|axon|nseg|diam|L|Ra|cm)re",
     String::Common, Comment::Slash, Doc::C, false},
    {"objectivec", R"re(char|double|enum|float|int|long|short|signed|struct|typedef|union|unsigned|void|auto|const|extern|register|static|volatile|break|case|continue|default|do|else|for|goto|if|return|sizeof|switch|while|asm|asmlinkage|far|huge|inline|near|pascal|true|false|NULL|#include|#define|#warning|#error|#ifdef|#ifndef|#endif|#else|@interface|@implementation|@end|@protocol|@property|@synthesize|@dynamic|@class|@selector|@encode|@try|@catch|@finally|@throw|@autoreleasepool|@optional|@required|@public|@private|@protected|@package|id|self|super|nil|Nil|YES|NO|BOOL|SEL|IMP|Class|instancetype|nonatomic|atomic|strong|weak|copy|assign|retain|readonly|readwrite|nullable|nonnull|__block|__weak|__strong|#import|#if|#pragma)re",
     String::At, Comment::SlashBare, Doc::C, true},
    {"objectivecaml", R"re(and|as|assert|begin|class|constraint|do|done|downto|else|end|exception|external|false|for|fun|function|functor|if|in|include|inherit|initializer|lazy|let|match|method|module|mutable|new|object|of|open|or|private|rec|sig|struct|then|to|true|try|type|val|virtual|when|while|with|int|float|string|bool|unit|list|array|option|ref|raise|failwith)re",
     String::At, Comment::SlashBare, Doc::Paren, true},
    {"ox", R"re(array|break|case|char|class|const|continue|decl|default|delete|do|double|else|enum|extern|for|foreach|goto|if|inline|int|matrix|new|operator|private|protected|public|return|serial|static|string|switch|this|virtual|while|TRUE|FALSE|main|print|println|#include|#import|#define|#ifdef|#endif)re",
     String::Common, Comment::Slash, Doc::C, false},
    {"pascal", R"re(and|array|as|asm|begin|case|class|const|constructor|destructor|div|do|downto|else|end|except|exports|file|finalization|finally|for|function|goto|if|implementation|in|inherited|initialization|inline|interface|is|label|library|mod|nil|not|object|of|or|out|packed|procedure|program|property|raise|record|repeat|set|shl|shr|string|then|to|try|type|unit|until|uses|var|while|with|xor|integer|real|boolean|char|true|false|writeln|readln|write|read)re",
     String::Common, Comment::Slash, Doc::Pascal, false},
    {"pdf", R"re(endobj|endstream|f|false|n|null|obj|R|startxref|stream|trailer|true|xref)re",
     String::None, Comment::Percent, Doc::None, false},
    {"perl", R"re(my|our|local|sub|package|use|no|require|if|elsif|else|unless|while|until|for|foreach|do|last|next|redo|return|and|or|not|xor|eq|ne|lt|gt|le|ge|cmp|print|printf|open|close|die|warn|eval|defined|undef|ref|bless|shift|unshift|push|pop|splice|split|join|keys|values|each|exists|delete|scalar|wantarray|chomp|chop|lc|uc|length|substr|sprintf|sort|map|grep|reverse|BEGIN|END|__PACKAGE__|__FILE__|__LINE__|__END__|__DATA__|STDIN|STDOUT|STDERR|\$_|@ARGV|%ENV)re",
     String::Common, Comment::Hash, Doc::C, false},
    {"php", R"re(abstract|and|array|as|break|callable|case|catch|class|clone|const|continue|declare|default|do|echo|else|elseif|empty|enddeclare|endfor|endforeach|endif|endswitch|endwhile|enum|extends|final|finally|fn|for|foreach|function|global|goto|if|implements|include|include_once|instanceof|insteadof|interface|isset|list|match|namespace|new|or|print|private|protected|public|readonly|require|require_once|return|static|switch|throw|trait|try|unset|use|var|while|xor|yield|true|false|null|TRUE|FALSE|NULL|self|parent|\$this)re",
     String::Either, Comment::Slash, Doc::C, false},
    {"plist", nullptr,
     String::Common, Comment::None, Doc::Html, false},
    {"postscript", R"re(add|sub|mul|div|idiv|mod|neg|abs|sqrt|exp|ln|log|sin|cos|atan|dup|pop|exch|copy|index|roll|clear|count|def|begin|end|dict|load|store|if|ifelse|for|repeat|loop|exit|forall|true|false|and|or|not|xor|eq|ne|gt|ge|lt|le|newpath|moveto|lineto|rmoveto|rlineto|curveto|arc|arcn|closepath|stroke|fill|clip|gsave|grestore|translate|rotate|scale|setlinewidth|setrgbcolor|setgray|findfont|scalefont|setfont|show|showpage|string|array|bind|null)re",
     String::None, Comment::Percent, Doc::None, false},
    {"prolog", R"re(is|mod|rem|not|true|fail|false|halt|call|findall|bagof|setof|forall|assert|asserta|assertz|retract|abolish|atom|number|integer|float|var|nonvar|compound|atomic|callable|functor|arg|copy_term|catch|throw|write|writeln|print|nl|read|format|length|append|member|reverse|nth0|nth1|msort|sort|between|succ|plus|atom_codes|atom_chars|atom_length|char_code|number_codes|sub_atom|module|use_module|dynamic|discontiguous|initialization)re",
     String::Common, Comment::Percent, Doc::C, false},
    {"python", R"re(False|None|True|and|as|assert|async|await|break|class|continue|def|del|elif|else|except|finally|for|from|global|if|import|in|is|lambda|nonlocal|not|or|pass|raise|return|try|while|with|yield|match|case|self|print|len|range|int|str|float|list|dict|set|tuple|bool|object|super|isinstance|open|enumerate|zip|map|filter|sorted)re",
     String::Common, Comment::Hash, Doc::None, false},
    {"r", R"re(if|else|repeat|while|function|for|in|next|break|return|TRUE|FALSE|NULL|Inf|NaN|NA|NA_integer_|NA_real_|NA_character_|library|require|source|c|list|vector|matrix|data\.frame|factor|print|cat|paste|paste0|length|seq|rep|apply|lapply|sapply|mean|sum|plot)re",
     String::Common, Comment::Hash, Doc::None, false},
    {"rhtml", R"re(BEGIN|END|alias|and|begin|break|case|class|def|defined\?|do|else|elsif|end|ensure|false|for|if|in|module|next|nil|not|or|redo|rescue|retry|return|self|super|then|true|undef|unless|until|when|while|yield|__FILE__|__LINE__|__method__|require|require_relative|include|extend|attr_accessor|attr_reader|attr_writer|private|protected|public|puts|print|raise|lambda|proc|loop|render|link_to|form_for|form_with|content_for|image_tag|javascript_include_tag|stylesheet_link_tag)re",
     String::Common, Comment::Slash, Doc::C, false},
    {"ruby", R"re(BEGIN|END|alias|and|begin|break|case|class|def|defined\?|do|else|elsif|end|ensure|false|for|if|in|module|next|nil|not|or|redo|rescue|retry|return|self|super|then|true|undef|unless|until|when|while|yield|__FILE__|__LINE__|__method__|require|require_relative|include|extend|attr_accessor|attr_reader|attr_writer|private|protected|public|puts|print|raise|lambda|proc|loop)re",
     String::Common, Comment::Hash, Doc::None, false},
    {"rust", R"re(as|async|await|break|const|continue|crate|dyn|else|enum|extern|false|fn|for|if|impl|in|let|loop|match|mod|move|mut|pub|ref|return|self|Self|static|struct|super|trait|true|type|unsafe|use|where|while|bool|char|str|u8|u16|u32|u64|u128|usize|i8|i16|i32|i64|i128|isize|f32|f64|String|Vec|Option|Some|None|Result|Ok|Err|Box|macro_rules!|println!|print!|format!|vec!|panic!|assert!|assert_eq!)re",
     String::Common, Comment::Slash, Doc::C, false},
    {"scala", R"re(abstract|case|catch|class|def|do|else|extends|false|final|finally|for|forSome|if|implicit|import|lazy|match|new|null|object|override|package|private|protected|return|sealed|super|this|throw|trait|true|try|type|val|var|while|with|yield|given|using|enum|then|export|Int|Long|Double|Float|Boolean|String|Unit|Any|AnyRef|Nothing|Option|Some|None|List|Seq|Map)re",
     String::Common, Comment::Slash, Doc::C, false},
    {"sgml", nullptr,
     String::Common, Comment::None, Doc::Html, false},
    {"shell", R"re(if|then|elif|else|fi|case|in|;;|esac|while|for|do|done|continue|local|return)re",
     String::Common, Comment::Hash, Doc::None, false},
    {"sml", R"re(abstype|and|andalso|as|case|datatype|do|else|end|eqtype|exception|fn|fun|functor|handle|if|in|include|infix|infixr|let|local|nonfix|of|op|open|orelse|raise|rec|sharing|sig|signature|struct|structure|then|type|val|where|while|with|withtype|true|false|nil|int|real|string|char|bool|unit|list|option)re",
     String::Common, Comment::None, Doc::Paren, false},
    {"sql", R"re(SELECT|FROM|WHERE|INSERT|INTO|VALUES|UPDATE|SET|DELETE|CREATE|DROP|ALTER|TABLE|INDEX|VIEW|TRIGGER|PROCEDURE|FUNCTION|PRIMARY|KEY|FOREIGN|REFERENCES|UNIQUE|CHECK|CONSTRAINT|NOT|NULL|DEFAULT|JOIN|INNER|LEFT|RIGHT|FULL|OUTER|CROSS|ON|USING|AS|AND|OR|IN|LIKE|BETWEEN|IS|EXISTS|CASE|WHEN|THEN|ELSE|END|ORDER|BY|GROUP|HAVING|LIMIT|OFFSET|UNION|INTERSECT|EXCEPT|ALL|DISTINCT|ASC|DESC|WITH|BEGIN|COMMIT|ROLLBACK|TRANSACTION|GRANT|REVOKE|INTEGER|INT|VARCHAR|CHAR|TEXT|DATE|TIMESTAMP|BOOLEAN|DECIMAL|NUMERIC|REAL|select|from|where|insert|into|values|update|set|delete|create|drop|alter|table|join|on|as|and|or|not|null|order|by|group|having|limit|union|distinct|case|when|then|else|end)re",
     String::Common, Comment::DashDash, Doc::C, false},
    {"standard", nullptr,
     String::Common, Comment::None, Doc::None, false},
    {"stata", R"re(by|bysort|capture|clear|display|do|drop|else|encode|foreach|forvalues|gen|generate|global|if|in|keep|label|local|merge|program|quietly|regress|replace|reshape|return|save|scalar|set|sort|summarize|sum|tabulate|tab|use|while|matrix|end|exit|log|using|append|collapse|egen|list|describe|count|noisily|version)re",
     String::Common, Comment::Star, Doc::C, false},
    {"supercollider", R"re(arg|var|classvar|const|this|thisProcess|thisThread|thisFunction|thisFunctionDef|super|true|false|nil|inf|if|while|do|for|forBy|case|switch|collect|select|reject|Routine|Task|Pbind|Pdef|SynthDef|Synth|Server|Out|In|SinOsc|Saw|Pulse|LFNoise0|EnvGen|Env|Mix|Pan2|play|free|add|new|value|postln)re",
     String::Common, Comment::Slash, Doc::C, false},
    {"swift", R"re(associatedtype|class|deinit|enum|extension|fileprivate|func|import|init|inout|internal|let|open|operator|private|precedencegroup|protocol|public|rethrows|static|struct|subscript|typealias|var|break|case|catch|continue|default|defer|do|else|fallthrough|for|guard|if|in|repeat|return|throw|switch|where|while|as|Any|await|async|false|is|nil|self|Self|super|throws|true|try|convenience|didSet|dynamic|final|get|indirect|lazy|mutating|nonmutating|optional|override|required|set|some|weak|unowned|willSet|Int|Double|Float|Bool|String|Character|Array|Dictionary|Optional|Void|#if|#else|#elseif|#endif|#available|#selector)re",
     String::Common, Comment::SlashBare, Doc::C, true},
    {"swift copy", R"re(associatedtype|class|deinit|enum|extension|fileprivate|func|import|init|inout|internal|let|open|operator|private|precedencegroup|protocol|public|rethrows|static|struct|subscript|typealias|var|break|case|catch|continue|default|defer|do|else|fallthrough|for|guard|if|in|repeat|return|throw|switch|where|while|as|Any|await|async|false|is|nil|self|Self|super|throws|true|try|convenience|didSet|dynamic|final|get|indirect|lazy|mutating|nonmutating|optional|override|required|set|some|weak|unowned|willSet|Int|Double|Float|Bool|String|Character|Array|Dictionary|Optional|Void|#if|#else|#elseif|#endif|#available|#selector)re",
     String::Common, Comment::SlashBare, Doc::C, true},
    {"tcltk", R"re(after|append|array|break|catch|cd|close|concat|continue|else|elseif|eof|error|eval|exec|exit|expr|for|foreach|format|gets|glob|global|if|incr|info|join|lappend|lindex|linsert|list|llength|lrange|lreplace|lsearch|lsort|namespace|open|package|proc|puts|read|regexp|regsub|rename|return|set|source|split|string|switch|then|unset|uplevel|upvar|variable|while|button|label|entry|frame|pack|grid|place|wm|bind|canvas|text|destroy|toplevel|menu)re",
     String::Common, Comment::None, Doc::None, false},
    {"template", R"re(and|or|xor|for|do|while|foreach|as|return|die|exit|if|then|else|elseif|new|delete|try|throw|catch|finally|class|function|string|array|object|resource|var|bool|boolean|int|integer|float|double|real|string|array|global|const|static|public|private|protected|published|extends|switch|true|false|null|void|this|self|struct|char|signed|unsigned|short|long|print)re",
     String::At, Comment::SlashBare, Doc::CBare, true},
    {"torquescript", R"re(function|return|if|else|for|while|do|switch|switch\$|case|default|break|continue|new|datablock|singleton|package|activatePackage|deactivatePackage|parent|true|false|or|and|echo|error|exec|schedule|cancel|isObject|%this|%client|\$pref)re",
     String::Common, Comment::Slash, Doc::C, false},
    {"udo", R"re(!begin_document|!end_document|!begin_itemize|!end_itemize|!begin_enumerate|!end_enumerate|!begin_description|!end_description|!begin_verbatim|!end_verbatim|!begin_quote|!end_quote|!begin_center|!end_center|!begin_table|!end_table|!item|!node|!subnode|!subsubnode|!chapter|!section|!subsection|!label|!index|!include|!input|!code|!docinfo|!tableofcontents|!maketitle|!ifdest|!else|!endif|!define|!macro|!raw|!newpage|!hline)re",
     String::None, Comment::Hash, Doc::Udo, false},
    {"vb", R"re(AddHandler|AddressOf|Alias|And|AndAlso|As|Boolean|ByRef|Byte|ByVal|Call|Case|Catch|CBool|CByte|CChar|CDate|CDbl|CDec|Char|CInt|Class|CLng|CObj|Const|Continue|CSByte|CShort|CSng|CStr|CType|Date|Decimal|Declare|Default|Delegate|Dim|DirectCast|Do|Double|Each|Else|ElseIf|End|EndIf|Enum|Erase|Error|Event|Exit|False|Finally|For|Friend|Function|Get|GetType|Global|GoTo|Handles|If|Implements|Imports|In|Inherits|Integer|Interface|Is|IsNot|Let|Lib|Like|Long|Loop|Me|Mod|Module|MustInherit|MustOverride|MyBase|MyClass|Namespace|New|Next|Not|Nothing|Object|Of|On|Operator|Option|Optional|Or|OrElse|Overloads|Overridable|Overrides|ParamArray|Partial|Private|Property|Protected|Public|RaiseEvent|ReadOnly|ReDim|Rem|RemoveHandler|Resume|Return|Select|Set|Shadows|Shared|Short|Single|Static|Step|Stop|String|Structure|Sub|SyncLock|Then|Throw|To|True|Try|TryCast|TypeOf|UInteger|ULong|UShort|Using|Variant|Wend|When|While|With|WithEvents|WriteOnly|Xor)re",
     String::Common, Comment::Quote, Doc::None, false},
    {"verilog", R"re(always|and|assign|begin|buf|case|casex|casez|default|defparam|disable|else|end|endcase|endfunction|endmodule|endprimitive|endspecify|endtable|endtask|event|for|force|forever|fork|function|if|initial|inout|input|integer|join|localparam|module|nand|negedge|nor|not|or|output|parameter|posedge|real|reg|repeat|signed|specify|supply0|supply1|table|task|time|tri|wait|while|wire|xor|xnor|generate|endgenerate|genvar|`define|`include|`ifdef|`ifndef|`else|`endif|`timescale)re",
     String::Common, Comment::Slash, Doc::C, false},
    {"vhdl", R"re(abs|access|after|alias|all|and|architecture|array|assert|attribute|begin|block|body|buffer|bus|case|component|configuration|constant|disconnect|downto|else|elsif|end|entity|exit|file|for|function|generate|generic|group|guarded|if|impure|in|inertial|inout|is|label|library|linkage|literal|loop|map|mod|nand|new|next|nor|not|null|of|on|open|or|others|out|package|port|postponed|procedure|process|pure|range|record|register|reject|rem|report|return|rol|ror|select|severity|signal|shared|sla|sll|sra|srl|subtype|then|to|transport|type|unaffected|units|until|use|variable|wait|when|while|with|xnor|xor|std_logic|std_logic_vector|integer|boolean|natural|positive|rising_edge|falling_edge)re",
     String::Common, Comment::DashDash, Doc::None, false},
    {"xml", R"re(CDATA|EMPTY|INCLUDE|IGNORE|NDATA|#IMPLIED|#PCDATA|#REQUIRED)re",
     String::Common, Comment::None, Doc::Html, false},
};

KPLFencedCodeBlockHighlighterRegexpData::Row makeRow(const LanguageRow &r)
{
    KPLFencedCodeBlockHighlighterRegexpData::Row row;
    if (r.keywords)
        row.insert(QStringLiteral("keyword"),
                   QStringLiteral("(?<!\\w)(") + QString::fromUtf8(r.keywords) + QStringLiteral(")(?!\\w)"));
    row.insert(QStringLiteral("url"), QString::fromLatin1(kUrl));
    row.insert(QStringLiteral("number"), QString::fromLatin1(kNumber));
    if (const char *s = stringPattern(r.string))
        row.insert(QStringLiteral("string"), QString::fromLatin1(s));
    const QString comment = commentPattern(r.comment);
    if (!comment.isEmpty())
        row.insert(QStringLiteral("comment"), comment);
    const auto [doc, docKeyword] = docPatterns(r.doc);
    if (doc) {
        row.insert(QStringLiteral("documentation_comment"), QString::fromLatin1(doc));
        row.insert(QStringLiteral("documentation_comment_keyword"), QString::fromLatin1(docKeyword));
    }
    if (r.cFamilyExtras) {
        row.insert(QStringLiteral("attribute"), QString::fromLatin1(kAttribute));
        row.insert(QStringLiteral("character"), QString::fromLatin1(kCharacter));
        row.insert(QStringLiteral("preprocessor"), QString::fromLatin1(kPreprocessor));
    }
    return row;
}

} // namespace

QHash<QString, KPLFencedCodeBlockHighlighterRegexpData::Row>
KPLFencedCodeBlockHighlighterRegexpData::langRegexpDicData()
{
    QHash<QString, Row> table;
    table.reserve(int(std::size(kRows)));
    for (const LanguageRow &r : kRows)
        table.insert(QString::fromLatin1(r.name), makeRow(r));
    return table;
}

KPLFencedCodeBlockHighlighterRegexpData::Row KPLFencedCodeBlockHighlighterRegexpData::row(const QString &rowName,
                                                                                          bool *found)
{
    const QByteArray name = rowName.toUtf8();
    for (const LanguageRow &r : kRows) {
        if (name == r.name) {
            if (found)
                *found = true;
            return makeRow(r);
        }
    }
    if (found)
        *found = false;
    return Row();
}
