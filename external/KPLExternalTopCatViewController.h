#pragma once

#include "external/KPLExternalTopCatBaseViewController.h"

#include <QMap>
#include <QPointer>
#include <QStringList>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

// The settings popover of an added folder: display name, new-document extension, newline mode,
// media folder name and placement, automatic image upload and its account. Filled from the
// folder's settings when a node is set; closing the popover writes them back. Also the title
// tables of the external folders' codes (the sidebar's sort menu uses them).
class KPLExternalTopCatViewController : public KPLExternalTopCatBaseViewController
{
    Q_OBJECT
public:
    explicit KPLExternalTopCatViewController(QObject *parent = nullptr);

    void setCatData(const KPLExternalCategoryItemPtr &item) override;
    void viewWillClose() override { saveCatData(); }

    void translateUI();
    void setupData();
    void setupFloderTypeList();
    void setupNewlinesToBRList();
    void setupFileExtensionList();
    void setupAutoUploadImgServicesList();
    void saveCatData();

    // Controls.
    QLineEdit *tbName() const { return m_tbName; }
    QComboBox *puFileExtension() const { return m_puFileExtension; }
    QComboBox *puNewlinesToBR() const { return m_puNewlinesToBR; }
    QLineEdit *tbMediaFloder() const { return m_tbMediaFloder; }
    QComboBox *puFloderType() const { return m_puFloderType; }
    QCheckBox *checkboxAutoUploadImages() const { return m_checkboxAutoUploadImages; }
    QComboBox *puImagesUploadServicesList() const { return m_puImagesUploadServicesList; }
    bool isAwaked() const { return m_isAwaked; }

    // Title tables.
    static QMap<qint64, QString> orderListItemsDic();
    // The sort menu's order: codes 1, 2, 4, 3, 5, 6.
    static QStringList orderListItemsOrderedArray();
    static QList<qint64> orderListItemsOrderedCodes();
    static QStringList fileExtensionItemsOrderedArray();
    static QMap<qint64, QString> newlinesToBRItemsDic();
    static QStringList newlinesToBRItemsOrderedArray();
    static QMap<qint64, QString> floderTypeListItemsDic();
    // The code whose title is `title`; 0 when none.
    static qint64 theIntegerByValue(const QString &title, const QMap<qint64, QString> &dic);

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    QPointer<QLineEdit> m_tbName, m_tbMediaFloder;
    QPointer<QComboBox> m_puFileExtension, m_puNewlinesToBR, m_puFloderType, m_puImagesUploadServicesList;
    QPointer<QCheckBox> m_checkboxAutoUploadImages;
    QPointer<QLabel> m_tranDisplayName, m_tranNewDocExt, m_tranNewLineToBR, m_tranMediaFolderName, m_tranMediaSavePath,
        m_tranMediaSavePathNote;
    bool m_isAwaked = false;
};
