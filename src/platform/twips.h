#pragma once
// Coordinates given in twips (1/1440 inch) are turned into pixels once,
// through the screen's logical resolution.

double twipsPerPixelX();
double twipsPerPixelY();
int twipsToPixelsX(double twips);
int twipsToPixelsY(double twips);
double pixelsToTwipsX(int pixels);
double pixelsToTwipsY(int pixels);
