// The web engine's configuration for this program: where web data lives, the home page and how
// pages are rendered. Called once before the first web control is created.
#pragma once

void ConfigureEngine();
