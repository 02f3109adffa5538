#pragma once
void RunMailSend();
