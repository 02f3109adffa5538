#include "uMailSendInit.h"
void RunMailSend() {}
