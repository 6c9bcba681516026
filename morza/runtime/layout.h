#pragma once

#include "platform/include/layout.h"
