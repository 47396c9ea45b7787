#pragma once

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

// Small PDFs printed from pages of the PDF render variant, checked in with the markup of their
// bodies: "headings" ([TOC], h1 A, h2 B, h3 C, h2 "D & /slash", a footnote, one page) and
// "two-pages" ([TOC], h1 First with a footnote reference, a page break, h2 Second and the footnote).
namespace PdfFixtures {

inline QString dataPath(const QString &name)
{
    return QStringLiteral(VORN_SOURCE_DIR "/tests/export/data/") + name;
}

// A copy of the fixture PDF in the test's home, to be rewritten.
inline QString copyOf(const QString &name)
{
    const QString path = QDir(VornTest::homePath()).filePath(name + QStringLiteral(".pdf"));
    QFile::remove(path);
    QFile::copy(dataPath(name + QStringLiteral(".pdf")), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

inline QString markup(const QString &name)
{
    return QString::fromUtf8(VornTest::readFile(dataPath(name + QStringLiteral(".html"))));
}

// `qpdf --check` on the file: empty when it passes, else its output.
inline QString qpdfCheckProblems(const QString &path)
{
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    if (!qpdf.waitForFinished(30000)) {
        return QStringLiteral("qpdf did not run (tools/setup.sh installs it)");
    }
    const QString output = QString::fromUtf8(qpdf.readAllStandardOutput() + qpdf.readAllStandardError());
    return qpdf.exitCode() == 0 && !output.contains(QStringLiteral("WARNING")) ? QString() : output;
}

} // namespace PdfFixtures
