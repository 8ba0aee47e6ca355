// The candidate bar's delegate protocol, defined with the bar.
#pragma once

#include "common/KQCandViewDelegate.h"
