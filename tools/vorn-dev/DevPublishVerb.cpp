#include "tools/vorn-dev/DevPublishVerb.h"

#include <map>
#include <string>

namespace {

std::map<std::string, const DevPublishVerb *> &verbs()
{
    static std::map<std::string, const DevPublishVerb *> registry;
    return registry;
}

} // namespace

DevPublishVerb::DevPublishVerb(const char *n, DevCommand::Run r) : name(n), run(r)
{
    verbs()[n] = this;
}

const DevPublishVerb *DevPublishVerb::find(const QString &name)
{
    const auto it = verbs().find(name.toStdString());
    return it == verbs().end() ? nullptr : it->second;
}
