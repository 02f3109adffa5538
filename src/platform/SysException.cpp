#include "SysException.h"
