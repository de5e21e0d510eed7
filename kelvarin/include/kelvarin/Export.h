/*
 * Keeps marked symbols exported even when a build hides symbols by default.
 */
#pragma once

#define KELVARIN_EXPORT __attribute__((visibility("default")))
