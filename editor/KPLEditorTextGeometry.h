#pragma once

#include "platform/TextParagraphStyle.h"

#include <QObject>
#include <QPointer>

class KPLMDTextView;

// The text geometry an editor pane gives its text view: the insets (with the part of the bottom
// space that shows only below the text), the centred text column no wider than the setting
// `editorContentMaxWidth`, the default paragraph style with its 60 px indents, and the
// current-line band. The pane owns one, keeps its settings snapshot in it and calls it when
// those settings or the view's size change; the column follows the view's width by itself.
class KPLEditorTextGeometry : public QObject
{
    Q_OBJECT
public:
    explicit KPLEditorTextGeometry(KPLMDTextView *textView, QObject *parent = nullptr);

    // ---- The pane's snapshot of the settings used here ----
    qint64 prfsEditorTextInsetsH() const { return m_insetsH; }
    void setPrfsEditorTextInsetsH(qint64 value) { m_insetsH = value; }
    qint64 prfsEditorTextInsetsV() const { return m_insetsV; }
    void setPrfsEditorTextInsetsV(qint64 value) { m_insetsV = value; }
    bool prfsChangeCurrentLineBGColorState() const { return m_changeCurrentLineBGColor; }
    void setPrfsChangeCurrentLineBGColorState(bool on) { m_changeCurrentLineBGColor = on; }
    // False from binding a document until the highlighter's first full pass: no band meanwhile.
    bool isDocumentReadyToEditing() const { return m_ready; }
    void setIsDocumentReadyToEditing(bool ready) { m_ready = ready; }

    // Half of `height` goes below the text only; the vertical inset adds the settings' space
    // (more for a library document, whose categories strip sits above the text).
    void setupTextViewContainerInsetWithHeight(double height);
    // Centres a column of at most `editorContentMaxWidth` (the paragraph indents excluded). In a
    // narrow view the side spaces (insets and indents) give way before the text does.
    void updateTextViewContainerInsetWidth();
    // The column's width as last computed.
    double contentWidth() const { return m_contentWidth; }
    // The text column of a view `viewWidth` wide: the space on each side and the column between.
    struct Column {
        double side = 0;
        double width = 0;
    };
    Column columnForWidth(double viewWidth) const;
    // The average width of a character of the view's font.
    double characterWidth() const;
    // The narrowest view whose column holds `characters` average characters.
    int viewWidthForCharacters(int characters) const;
    // The default paragraph style of the settings' line spacing and editor font; also sets
    // `editorMinLineHeight`.
    TextParagraphStyle makeTextViewDefaultPraragraphStyle();
    double editorMinLineHeight() const { return m_editorMinLineHeight; }
    // Puts the band behind the line of the selection's end.
    void highlightCurrentLine();

signals:
    // The column width changed (the categories strip of a library document follows it).
    void contentWidthChanged(double width);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    double narrowestSideSpace() const;

    QPointer<KPLMDTextView> m_textView;
    qint64 m_insetsH = 0;
    qint64 m_insetsV = 0;
    bool m_changeCurrentLineBGColor = false;
    bool m_ready = false;
    double m_contentWidth = 0;
    double m_editorMinLineHeight = 0;
};
