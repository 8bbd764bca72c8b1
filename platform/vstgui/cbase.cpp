/*
 * Gives each message a single address program-wide, because receivers compare pointers, not text.
 */
#include "platform/vstgui/cbase.h"

namespace VSTGUI {

const IdStringPtr kMsgParentVisible = "parentVisible";
const IdStringPtr kMsgParentInvisible = "parentInvisible";
const IdStringPtr kMsgTimerFired = "timer fired";

}  // namespace VSTGUI
