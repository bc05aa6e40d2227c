#pragma once

// The async layer in one include: tasks, spawning, actors, channels, continuations and clocks.
#include "Platform/Async/Actor.h"
#include "Platform/Async/Channel.h"
#include "Platform/Async/Clock.h"
#include "Platform/Async/Continuation.h"
#include "Platform/Async/Spawn.h"
#include "Platform/Async/Task.h"
