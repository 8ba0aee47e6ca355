// The public header under the name tools outside the build take it by:
// they search engine/, engine/kernels/ and data/tables/ only.
#pragma once
#include "include/KQPlatform.h"
