#pragma once

#include "service/planning_server.h"
#include "service/planning_service.h"

#include <QString>

// Server settings from the environment: CORVANE_SERVICE_HOST, CORVANE_SERVICE_PORT,
// CORVANE_SERVICE_MAX_BODY (bytes) and CORVANE_SERVICE_THREADS. Unset ones keep their
// values in `settings`. Returns false with a message in `error` for an unusable value.
bool read_settings_from_environment(PlanningServer::Settings &settings, QString &error);

// Model forwarding, configured in the service's own environment:
//   CORVANE_SERVICE_PROVIDER   openai, anthropic, gemini, xai or ollama (unset: rules only)
//   <PROVIDER>_API_KEY, <PROVIDER>_MODEL   the provider's key and model, as the desktop
//                                          names them (OPENAI_API_KEY, OPENAI_MODEL, ...)
//   CORVANE_SERVICE_FALLBACK   "rules" (default): plan by the rules when the provider
//                              fails; "none": answer 503 instead
// Returns an empty text when forwarding is set up or not asked for, else the problem.
QString install_model_forwarder(PlanningService &service);
