#include "app/EditorViewStateStore.h"

#include "app/StateArchiveFile.h"

#include <QDir>
#include <QVariantMap>

namespace {

const QString kFileName = QStringLiteral("textViewStateData.data");
// An entry whose document was not shown for this many launches is dropped.
constexpr quint64 kLaunchesKept = 366;

QUrl key(const QUrl &url)
{
    return url.adjusted(QUrl::NormalizePathSegments);
}

} // namespace

EditorViewStateStore::EditorViewStateStore(std::function<QUrl()> supportFolder)
    : m_supportFolder(std::move(supportFolder))
{
}

QString EditorViewStateStore::filePath() const
{
    const QUrl folder = m_supportFolder ? m_supportFolder() : QUrl();
    return folder.isEmpty() ? QString() : QDir(folder.toLocalFile()).filePath(kFileName);
}

void EditorViewStateStore::add(const QUrl &url, const KPLTextViewStateData &state)
{
    if (url.isEmpty()) {
        return;
    }
    m_states.insert(key(url), state);
}

std::optional<KPLTextViewStateData> EditorViewStateStore::stateFor(const QUrl &url) const
{
    const auto it = m_states.constFind(key(url));
    if (it == m_states.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

void EditorViewStateStore::readFromDisk()
{
    const std::optional<QVariant> root = StateArchiveFile::read(filePath(), Archive::Kind::Keyed);
    if (!root) {
        return;
    }
    m_states.clear();
    const QVariantMap table = root->toMap();
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        std::optional<KPLTextViewStateData> state = KPLTextViewStateData::decode(it.value().toMap());
        const QUrl url(it.key());
        if (!state || url.isEmpty()) {
            continue;
        }
        state->activeNumber += 1;
        if (quint64(state->activeNumber) >= kLaunchesKept) {
            continue;
        }
        m_states.insert(url, *state);
    }
}

bool EditorViewStateStore::saveToDisk() const
{
    QVariantMap table;
    for (auto it = m_states.cbegin(); it != m_states.cend(); ++it) {
        table.insert(it.key().toString(), it.value().encode());
    }
    return StateArchiveFile::write(filePath(), table, Archive::Kind::Keyed);
}
