#pragma once

// The service client's public entry: ZorvOcr, with its base's setters, post and report.
#include "zorv/ocr.h"
