#pragma once
// The status line on rows 24-25.

void DrawStatusLine();
