#include "render/KPLDocumentPageSourceInterface.h"

KPLDocumentPageSourceInterface::~KPLDocumentPageSourceInterface() = default;
