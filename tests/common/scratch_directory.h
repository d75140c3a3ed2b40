// The scratch directory every test program shares lives in support/.
#pragma once

#include "support/scratch_directory.h"

using support::ScratchDirectory;
