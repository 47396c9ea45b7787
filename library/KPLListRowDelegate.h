#pragma once

#include "library/KPLListRowText.h"

#include <QStyledItemDelegate>

#include <functional>

class KPLListModel;

// Paints the rows of a document list: the selection as a list row view draws it, a grid line, and
// the row text (a group row's name in bold, a document row's date line and title and summary).
// The text of a row is built at each paint; heights come from the model.
class KPLListRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using OptionsProvider = std::function<KPLListRowText::Options()>;

    KPLListRowDelegate(KPLListModel *model, OptionsProvider options, QObject *parent = nullptr);

    bool isDarkTheme() const { return m_isDarkTheme; }
    void setIsDarkTheme(bool dark) { m_isDarkTheme = dark; }
    void setGridColor(const QColor &color) { m_gridColor = color; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static constexpr int kLeftInset = 14;
    static constexpr int kRightInset = 12;

private:
    void paintGroup(QPainter *painter, const QStyleOptionViewItem &option, const QString &title) const;
    void paintDocument(QPainter *painter, const QStyleOptionViewItem &option, const KPLListRowText &text,
                       const KPLListRowText::Options &options) const;

    KPLListModel *m_model;
    OptionsProvider m_options;
    bool m_isDarkTheme = false;
    QColor m_gridColor = QColor::fromRgbF(0.93f, 0.93f, 0.93f);
};
