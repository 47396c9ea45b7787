#pragma once

#include "upload/KPLNewImagesUploadBaseWindowController.h"

#include <QList>
#include <QPair>

class KPLDynamicControllListView;
class QLineEdit;
class QScrollArea;

// The sheet of a user-defined HTTP upload service (code 202): name, upload address, the name of
// the file part, where the image address is in the JSON reply and the text put before it, and
// rows of extra request headers and form fields (a name field, a value field and a delete button
// each), laid out from the top of a scrolling container.
class KPLNewImagesUploadCustomWindowController : public KPLNewImagesUploadBaseWindowController
{
    Q_OBJECT
public:
    using RowControls = QList<QPair<QLineEdit *, QLineEdit *>>;

    explicit KPLNewImagesUploadCustomWindowController(QObject *parent = nullptr);

    quint64 serviceTypeCode() const override { return KPLImagesUploadServiceTypeCustom; }

    QLineEdit *tbName() const { return m_tbName; }
    QLineEdit *tbApiURL() const { return m_tbApiURL; }
    QLineEdit *tbPostFileName() const { return m_tbPostFileName; }
    QLineEdit *tbResponseURLPath() const { return m_tbResponseURLPath; }
    QLineEdit *tbResponsePrefix() const { return m_tbResponsePrefix; }
    QScrollArea *svHeaderAndBody() const { return m_svHeaderAndBody; }
    KPLDynamicControllListView *headerAndBodyControllContainer() const { return m_container; }
    // [name field, value field] per row, in row order.
    const RowControls &postHeaderControlls() const { return m_postHeaderControlls; }
    const RowControls &postBodyControlls() const { return m_postBodyControlls; }

    // Rebuilds the rows from the record's header and body pairs.
    void setupHeaderAndBodyDataControllsWithServiceItem(const KPLImagesUploadServiceItem &item);
    // The rows' texts into the record's header and body pairs.
    void setupServiceItemChangedHeaderAndBodyValuesWithServiceItem(KPLImagesUploadServiceItem &item) const;

    Q_INVOKABLE void addPOSTHeaderDataAction(QObject *sender = nullptr);
    Q_INVOKABLE void addPOSTBodyDataAction(QObject *sender = nullptr);
    // The pressed delete button's "tag" property is the row.
    Q_INVOKABLE void deleteHeaderDataAction(QObject *sender);
    Q_INVOKABLE void deleteBodyDataAction(QObject *sender);
    void deleteHeaderDataAtIndex(int index);
    void deleteBodyDataAtIndex(int index);

protected:
    void buildForm(QFormLayout *form, QVBoxLayout *extra) override;
    void translateUI() override;
    void fillForm(const KPLImagesUploadServiceItem &item) override;
    void clearForm() override;
    QList<RequiredField> requiredFields() override;
    void writeForm(KPLImagesUploadServiceItem &item) override;

private:
    void addRowsOf(const KPLImagesUploadServiceItem::Pairs &pairs, const QString &titleKey, bool header, int *y,
                   RowControls *controls);
    void deleteRow(bool header, int index);

    QLineEdit *m_tbName = nullptr;
    QLineEdit *m_tbApiURL = nullptr;
    QLineEdit *m_tbPostFileName = nullptr;
    QLineEdit *m_tbResponseURLPath = nullptr;
    QLineEdit *m_tbResponsePrefix = nullptr;
    QScrollArea *m_svHeaderAndBody = nullptr;
    KPLDynamicControllListView *m_container = nullptr;
    RowControls m_postHeaderControlls;
    RowControls m_postBodyControlls;
};
