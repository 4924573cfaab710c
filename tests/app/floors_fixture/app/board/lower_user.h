// A downward include, which the floor check accepts.
#pragma once
#include "app/base/upward.h"
