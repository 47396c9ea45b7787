#include "site/KPLExtensionControlsBuilder.h"

#include "site/KPLExtensionValueInput.h"
#include "app/KPLDynamicControllListView.h"

#include <QLabel>

void KPLExtensionControlsBuilder::clear(KPLDynamicControllListView *container)
{
    const QList<QWidget *> children = container->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        child->hide();
        child->disconnect();
        child->deleteLater();
        child->setParent(nullptr);
    }
}

QHash<QString, KPLExtensionValueInput *>
KPLExtensionControlsBuilder::build(KPLDynamicControllListView *container, const QList<KPLLibraryExtensionItemPtr> &fields,
                                   const Geometry &geometry, QObject *receiver, const std::function<void()> &changed,
                                   QList<KPLExtensionValueInput *> *order)
{
    clear(container);
    QHash<QString, KPLExtensionValueInput *> inputs;
    KPLExtensionValueInput *previous = nullptr;
    int y = 10;
    for (const KPLLibraryExtensionItemPtr &field : fields) {
        if (!field || field->variableName().isEmpty()) {
            continue;
        }
        const int height = int(field->inputFieldHeight());
        auto *label = new QLabel(field->title(), container);
        label->setObjectName(QStringLiteral("label:") + field->variableName());
        label->setAlignment(geometry.labelAlignment | Qt::AlignVCenter);
        label->setGeometry(geometry.labelX, y + 1, geometry.labelWidth, 22);
        y += geometry.labelAdvance;

        auto *input = new KPLExtensionValueInput(field->variableName(), container);
        input->setGeometry(geometry.inputX, y, geometry.inputWidth, height);
        if (!field->exampleText().isEmpty()) {
            input->setPlaceholderText(field->exampleText());
        }
        // A second field of one name keeps the first input in the table, as a record keeps one
        // value per key.
        if (!inputs.contains(field->variableName())) {
            inputs.insert(field->variableName(), input);
        }
        if (order) {
            order->append(input);
        }
        if (previous) {
            QWidget::setTabOrder(previous, input);
        }
        previous = input;
        QObject::connect(input, &QPlainTextEdit::textChanged, receiver, [changed] {
            if (changed) {
                changed();
            }
        });
        label->show();
        input->show();
        y += height + 10;
    }
    container->setFrame(QRect(container->frame().topLeft(), QSize(container->frame().width(), y + 30)));
    return inputs;
}
