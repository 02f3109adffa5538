#include "MessDlgs.h"
