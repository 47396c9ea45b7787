#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class KPLMDTextView;
class AppDelegate;

// The files of the quick note and its filing into the main library, apart from any view.
//
// The current note is `<quick-note docs>/<id>.md`, its media `<quick-note docs>/media/<id>/`.
// Filing writes a dated section into the main library's article of the same id: the first filing
// creates the article (file and row), later ones append to it. The note's media are copied into
// the article's media folder first, never over another file (a clash gets a numbered name and the
// section's links follow it); the note's media folder goes to the Trash only once the section is
// stored. A filing that fails leaves the main library as it was and the note untouched.
//
// Main thread only.
class KPLQuickNoteLibrary
{
public:
    // Only files named by a number above this count as a quick note.
    static constexpr qint64 kMinNoteId = 9999999;
    // Categories below this id (the Inbox entry, no choice) file into no category.
    static constexpr qint64 kMinCategoryId = 100000;

    // The period of `dailyQuickNoteNewNoteType` in days: 0 one day, 1 three, 2 seven, 3 fourteen,
    // anything else one day.
    static int periodDaysForType(qint64 type);
    // The local midnight starting the day on which `id` was made.
    static QDateTime localMidnightOfId(qint64 id);
    // Whether the note `id` is due for a fresh id at `now`: strictly later than the local midnight
    // of its day, moved on by the period's calendar days (so a daylight-saving change inside the
    // period does not shift it off midnight).
    static bool isDue(qint64 id, qint64 type, const QDateTime &now);

    // The note file of `docsFolder`: the first entry (in listing order) whose file number is above
    // kMinNoteId; empty when there is none.
    static QString findNoteFile(const QString &docsFolder);

    // "# <date> \n\n<text>\n\n", the date as "yyyy-MM-dd" followed by the time with seconds in
    // the form of the user's locale, in the user's time zone; attachment characters (U+FFFC) are
    // left out of the text.
    static QString sectionText(const QDateTime &when, const QString &noteText);

    // Appends `section` to the file at `path`, keeping the file's encoding, byte-order mark and
    // line ends; a section the encoding can't hold turns the file into UTF-8. The file is
    // replaced atomically. False with `error` set when it could not be written.
    static bool appendSectionToFile(const QString &path, const QString &section, QString *error);

    struct Filing {
        qint64 noteId = 0;
        QString noteText;           // the note's text as the document saves it
        QString quickNoteDocs;      // <quick-note library>/docs
        QString mainLibrary;        // the main library folder (valid: docs/ and mainlib.db)
        qint64 categoryId = 0;      // dailyQuickNoteStoreCatUUID
        QDateTime now;
        // The run's delegate (its open libraries and documents, the Trash); without one the main
        // library is opened here and the note's media folder stays.
        AppDelegate *app = nullptr;
    };
    struct Result {
        bool ok = false;
        bool created = false;       // a new article (else appended)
        int mediaCopied = 0;        // files copied into the article's media folder
        bool insertedIntoView = false;
        QString error;              // why the note was not filed
    };

    // The text view of an open library editor pane showing `filePath`, if any: the section goes
    // there (one undo step) instead of the file. Replaceable for tests.
    using OpenViewFinder = std::function<KPLMDTextView *(const QString &filePath)>;
    static void setOpenViewFinder(OpenViewFinder finder);
    static KPLMDTextView *openViewForFile(const QString &filePath);

    // Files the note. The note's own file and text are not touched here.
    static Result fileNote(const Filing &filing);
};
