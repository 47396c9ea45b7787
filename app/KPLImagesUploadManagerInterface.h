#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Uploads one image to one image-hosting account (the editor's paste and drop upload, the
// publish sheets). The upload library installs the maker on the application delegate.
class KPLImagesUploadManagerInterface
{
public:
    // Exactly one of the two is set: the public URL of the uploaded image, or why there is none
    // (a sentence the caller shows under "Error:").
    using Completion = std::function<void(const QString &url, const QString &error)>;

    virtual ~KPLImagesUploadManagerInterface() = default;

    // Starts the upload of `data` named `fileName` and returns; `completion` runs once, on the
    // main thread.
    virtual void uploadImageWithData(const QByteArray &data, const QString &fileName, Completion completion) = 0;
};
