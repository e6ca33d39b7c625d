// Printing a drawset as one page: to a print queue of the CUPS server, one
// job per page, or as one page of a PDF file (cairo). The print dialog that
// chooses the destination belongs to the toolkit; this layer lists the
// destinations and prints. Texts are EUC-JP.
#pragma once
#include <string>
#include <vector>

#include "platform/drawset.h"

struct ZorPrintDest {
    std::string name;        // queue name (EUC-JP); the label for the PDF file
    std::string description; // the queue's info text, may be empty
    int pdf = 0;             // 1: the "PDF file" destination
    int isDefault = 0;       // the server's default queue
    // Paper of the queue's default media in millimetres, portrait.
    double paperWidth = 210.0, paperHeight = 297.0;
};

// The label of the PDF file destination.
extern const char kZorPdfDestName[];
// The PDF file destination (A4 paper).
ZorPrintDest ZorPdfDest();

// The server's queues, the default one first and the others by name, then
// the PDF file destination. When the server cannot be asked, *error gets the
// message (the PDF destination is still listed); else it is cleared.
std::vector<ZorPrintDest> ZorListPrintDests(std::string *error);

struct ZorPrintSetup {
    int direction = 0;           // 0 portrait, 1 landscape paper
    int xblank = 0, yblank = 0;  // left and top margins in millimetres
    std::string pdfPath;         // EUC-JP, for the PDF destination
};

struct ZorPrinter;

// Starts printing to dest: a PDF file is created now (written in place when
// ZorPrintEnd succeeds); a queue gets one job per page. Null with *error
// set when the file cannot be created.
ZorPrinter *ZorPrintBegin(const ZorPrintDest &dest, const ZorPrintSetup &setup, std::string *error);
// Prints ds as one page, scaled to fit inside the margins with its aspect
// kept. 0, or -1 with the message in *error; a null printer does nothing.
int ZorPrintPage(ZorPrinter *printer, const ZorDrawset *ds, std::string *error);
// Paper direction of the pages that follow (a PDF file may mix them).
void ZorPrintSetDirection(ZorPrinter *printer, int direction);
// Finishes the document and frees the printer. 0, or -1 with *error set
// (a PDF file that could not be written is removed).
int ZorPrintEnd(ZorPrinter *printer, std::string *error);
// Pages printed so far.
int ZorPrintedPages(const ZorPrinter *printer);

// Size of an image of w x h fitted into an area of areaW x areaH with its
// aspect kept: the side whose ratio is the smaller fills the area.
void ZorPrintFit(double w, double h, double areaW, double areaH, double *outW, double *outH);
