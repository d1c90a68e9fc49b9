// What the message layer's test puts in place of the program around it.
#pragma once

#include <string>
#include <vector>

// Every reply the framer handed to Decode_Buffer, in order.
extern std::vector<std::string> decoded_replies;
