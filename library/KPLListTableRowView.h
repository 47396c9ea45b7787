#pragma once

#include "library/KPLTreeTableRowView.h"

// The selection of a document-list row (and of the quick search panel's rows), drawn exactly as
// a sidebar row's.
class KPLListTableRowView : public KPLTreeTableRowView
{
};
