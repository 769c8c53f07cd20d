// What the pipeline tests need from code outside the pipeline's own files.
#include "pipeline/own_renderer_settings.h"

// The records made here never hold presentation surfaces, so releasing them does nothing.
void strevo::PresentationSurfacesDeleter::operator()(PresentationSurfaces *) const {}
