#pragma once

// The toe cap shape record lives in core, where the toe cap panel (ui) and
// the toe cap tool both reach it.
#include "core/ToeCapShapeParams.h"
