// An upward include that the floor check must name.
#pragma once
#include "app/board/lower_user.h"
