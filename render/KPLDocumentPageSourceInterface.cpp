#include "KPLDocumentPageSourceInterface.h"

KPLDocumentPageSourceInterface::~KPLDocumentPageSourceInterface() = default;
