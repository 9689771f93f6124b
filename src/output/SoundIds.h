// The resource ids of the shot sounds, shared by the exe's resource script and the player.
#pragma once

#define ZUNO_SOUND_SHUTTER 201
#define ZUNO_SOUND_ERROR 202
