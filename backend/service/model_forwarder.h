#pragma once

#include "service/planning_service.h"

#include "core/file_info.h"

#include <QString>

// Forwarding of plan requests to a language-model provider through the desktop's own
// planner (AIFolderOrganizer), with a key held by the service.

// The records the planner needs, rebuilt from the compact entries: path, type,
// extension, DateTimeOriginal and summary. Non-object entries are skipped.
FileInfoList file_infos_from_entries(const nlohmann::json &files);

// A forwarder asking `provider` (one of openai, anthropic, gemini, xai, ollama) with
// `api_key` and `model`. It yields nothing when the provider fails or proposes no move.
PlanForwarder make_model_forwarder(const QString &provider, const QString &api_key,
                                   const QString &model);
