// The views of the runs read from report files, each in its own header: a
// table for the terminal, CSV for spreadsheets, JSON for scripts and an SVG
// bar chart, over the runs they share.
#pragma once

#include "tools/report/chart.h"
#include "tools/report/csv.h"
#include "tools/report/json.h"
#include "tools/report/runs.h"
#include "tools/report/table.h"
