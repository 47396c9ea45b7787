#pragma once

#include "tests/kit/DevCommand.h"

#include <QString>

// A verb of `vorn-dev publish` that lives in a file of its own ("publish xmlrpc ..."). Define one
// per file with a static object: static DevPublishVerb verb("xmlrpc", runXmlrpc);
// `run` gets the arguments after the verb.
struct DevPublishVerb {
    DevPublishVerb(const char *name, DevCommand::Run run);

    const char *name;
    DevCommand::Run run;

    // The verb of that name; null when none registered it.
    static const DevPublishVerb *find(const QString &name);
};
