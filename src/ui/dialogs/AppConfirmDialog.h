#pragma once

// The confirmation dialog lives with the other QML-card dialogs.
#include "ui/components/dialogs/AppConfirmDialog.h"
