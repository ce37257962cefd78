#pragma once

#include "core/file_info.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>

// One proposed move, as the model (or the planning service) returned it. The three members
// read by Corvane are plain text; any other members of the entry are carried along in
// `extra`, unread, so copies of an entry keep them.
struct PlanItem {
    QString original_path;
    QString proposed_destination;
    QString reason;
    QJsonObject extra;

    // A member that is absent, null or not text reads as empty text.
    static PlanItem from_json(const QJsonObject &object);
    // The three members followed by the extra ones.
    QJsonObject to_json() const;

    friend bool operator==(const PlanItem &, const PlanItem &) = default;
};

// A plan: ordered list of moves, in the order of the reply's `plan` array.
using Plan = QList<PlanItem>;

Q_DECLARE_METATYPE(PlanItem)
Q_DECLARE_METATYPE(Plan)

// Registers PlanItem and Plan for queued connections; called by every worker constructor
// of this module, harmless to call again.
void register_plan_metatypes();

// The direct provider route as the configuration chooses it now: AI_PROVIDER (lower-cased,
// matched by substring: gemini/google, openai, anthropic/claude, xai/grok, anything else
// Ollama), the family's API key (empty when missing; Ollama needs none) and its model
// (the family's default when missing or empty).
struct ProviderSettings {
    QString provider;  // "gemini", "openai", "anthropic", "xai" or "ollama"
    QString key_name;  // e.g. "OPENAI_API_KEY"; empty for Ollama
    QString api_key;
    QString model;
    bool needs_key() const { return !key_name.isEmpty(); }
};
ProviderSettings read_provider_settings();

// Reads a plan out of a JSON array: object elements become entries, in order; other
// elements (strings, numbers, nested arrays, null) are dropped.
Plan plan_from_json(const QJsonArray &array);

// Turns the analysed files of one folder into a prompt, sends it to one language-model
// provider, and reads the plan out of the reply. Construction only chooses the provider
// family and its address; nothing goes over the network until generate_plan.
class AIFolderOrganizer {
public:
    enum class Family { None, OpenAI, Anthropic, Gemini, XAI, Ollama };

    // Inactivity limit of a request: a provider that sends nothing for this long fails the
    // request like any other network failure. Replies are not streamed, so nothing arrives
    // until the whole plan is written; a local model on a CPU can take minutes for that.
    static constexpr std::chrono::milliseconds default_inactivity_timeout = std::chrono::minutes(10);

    static inline const QString system_text =
        QStringLiteral("You are a helpful assistant that strictly outputs JSON.");

    // `provider` is lower-cased and matched by substring (openai; anthropic/claude;
    // google/gemini; grok/xai; ollama). The provider's base address is read here from the
    // configuration (OPENAI_BASE_URL, ANTHROPIC_BASE_URL, GEMINI_BASE_URL or
    // GOOGLE_GEMINI_BASE_URL, XAI_BASE_URL, OLLAMA_HOST), defaulting to the public one.
    explicit AIFolderOrganizer(const QString &provider = QStringLiteral("openai"),
                               const QString &api_key = QString(),
                               const QString &model = QStringLiteral("gpt-4o"),
                               std::chrono::milliseconds inactivity_timeout = default_inactivity_timeout);

    // Blocks until the provider has answered; call on a worker thread. Every failure gives
    // an empty plan and a log line. A set `cancel` flag aborts the request (empty plan).
    Plan generate_plan(const FileInfoList &files, const QString &base_path,
                       const std::atomic_bool *cancel = nullptr) const;

    Family family() const { return family_; }
    bool has_client() const { return family_ != Family::None; }
    // The address requests go to: the API base for OpenAI/xAI/Anthropic/Gemini, the server
    // for Ollama; empty without a client.
    QString base_url() const { return base_url_; }

    // The pieces of a request, exposed for tests and tools.
    static QString build_file_list(const FileInfoList &files);
    static QString build_prompt(const FileInfoList &files, const QString &base_path);
    // Trims the reply, takes the first ```json fenced block if any, parses it and returns
    // its `plan`. Logs like generate_plan; writes debug_ai_response.txt on a parse failure.
    static Plan parse_response(const QString &reply_text);

    QString provider; // lower-cased
    QString api_key;
    QString model;

private:
    Family family_ = Family::None;
    QString base_url_;
    std::chrono::milliseconds inactivity_timeout_;
};

// Runs AIFolderOrganizer::generate_plan once on its own thread.
class AIPlannerThread : public QThread {
    Q_OBJECT
public:
    AIPlannerThread(AIFolderOrganizer ai_organizer, FileInfoList files, QString base_path,
                    QObject *parent = nullptr);
    // Aborts a request still in flight and waits; nothing is emitted after that.
    ~AIPlannerThread() override;

    const AIFolderOrganizer ai_organizer;
    const FileInfoList files;
    const QString base_path;

signals:
    void plan_ready(const Plan &plan); // also when empty
    void error_occurred(const QString &message);

protected:
    void run() override;

private:
    std::atomic_bool is_cancelled{false};
};

// Carries out an approved plan: creates every destination folder first, then moves each
// file in plan order with move_file (which never overwrites).
class AIExecutorThread : public QThread {
    Q_OBJECT
public:
    explicit AIExecutorThread(Plan plan, QObject *parent = nullptr);
    ~AIExecutorThread() override; // cancels and waits

    // May be called from any thread; takes effect before the next folder or move.
    void cancel() { is_cancelled.store(true); }

    const Plan plan;
    std::atomic_bool is_cancelled{false};

signals:
    void progress_updated(int current, int total);
    void log_updated(const QString &text);
    void execution_complete();
    void error_occurred(const QString &message);

protected:
    void run() override;
};
