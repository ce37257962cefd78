/*
 * Checks TokenStore, which keeps one 64-character digest line per token in a file instead of the
 * token itself, and PlanningService::bearer_token, which takes the token out of an Authorization
 * header. Each case makes its own TempTree, so stores never share a file. The cases cover creation
 * and file permissions, exact-match verification, replacing versus keeping earlier tokens, damaged
 * or missing files, and header parsing.
 */
#include "service/planning_service.h"
#include "service/token_store.h"

#include "support/temp_tree.h"

#include <QFile>
#include <QTest>

#include <sys/stat.h>

class TestTokenStore : public QObject {
    Q_OBJECT

private slots:
    void new_token_is_stored_only_as_a_digest()
    {
        TempTree tree;
        const TokenStore store(tree.path(QStringLiteral("data/tokens.sha256")));
        QCOMPARE(store.token_count(), 0);

        const auto token = store.create_token();
        QVERIFY(token.has_value());
        QVERIFY(token->size() >= 43); // 32 random bytes
        QVERIFY(store.verify(*token));
        QCOMPARE(store.token_count(), 1);

        QFile file(store.file_path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        // The stored file must hold neither the token itself nor anything but a single
        // 64-character line.
        QVERIFY(!content.contains(QByteArray::fromStdString(*token)));
        QCOMPARE(content.trimmed().size(), 64);

        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(store.file_path()).constData(), &info), 0);
        // The token file must be 0600 exactly, and the data folder the store created must grant
        // nothing to group or others.
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
        QCOMPARE(::stat(QFile::encodeName(tree.path(QStringLiteral("data"))).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0077, mode_t(0));
    }

    void near_misses_are_refused()
    {
        TempTree tree;
        const TokenStore store(tree.path(QStringLiteral("tokens.sha256")));
        const std::string token = store.create_token().value();
        std::string changed = token;
        // Swaps the last character for one that surely differs from it.
        changed.back() = changed.back() == 'A' ? 'B' : 'A';
        QVERIFY(!store.verify(changed));
        QVERIFY(!store.verify(token.substr(0, token.size() - 1)));
        QVERIFY(!store.verify(token + "x"));
        QVERIFY(!store.verify(""));
        QVERIFY(!store.verify(" " + token));
    }

    // create_token() without arguments replaces every stored token; with keep_existing it adds one
    // next to them.
    void new_token_replaces_unless_kept()
    {
        TempTree tree;
        const TokenStore store(tree.path(QStringLiteral("tokens.sha256")));
        const std::string first = store.create_token().value();
        const std::string second = store.create_token().value();
        QVERIFY(first != second);
        QVERIFY(!store.verify(first));
        QVERIFY(store.verify(second));

        const std::string third = store.create_token(/*keep_existing=*/true).value();
        QVERIFY(store.verify(second));
        QVERIFY(store.verify(third));
        QCOMPARE(store.token_count(), 2);
    }

    void missing_or_damaged_file_refuses_everything()
    {
        TempTree tree;
        // The folder does not exist, so verify gives false.
        const TokenStore missing(tree.path(QStringLiteral("nothing/tokens.sha256")));
        QVERIFY(!missing.verify("anything"));

        // A digest line typed by hand with stray text is ignored, not half-matched.
        const QString path = tree.write(QStringLiteral("tokens.sha256"), "not-a-digest\n\n");
        const TokenStore damaged(path);
        QCOMPARE(damaged.token_count(), 0);
        QVERIFY(!damaged.verify("not-a-digest"));
    }

    // The scheme matches in any case and surrounding blanks are trimmed, but at least one space
    // must separate "Bearer" from a non-empty token; any other scheme yields nothing.
    void bearer_header_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("token"); // empty: no token found

        QTest::newRow("plain") << QByteArray("Bearer abc") << QByteArray("abc");
        QTest::newRow("scheme in other case") << QByteArray("bearer abc") << QByteArray("abc");
        QTest::newRow("surrounding blanks") << QByteArray("  Bearer   abc  ") << QByteArray("abc");
        QTest::newRow("empty") << QByteArray("") << QByteArray();
        QTest::newRow("scheme only") << QByteArray("Bearer") << QByteArray();
        QTest::newRow("scheme and blank") << QByteArray("Bearer   ") << QByteArray();
        QTest::newRow("basic") << QByteArray("Basic YTpi") << QByteArray();
        QTest::newRow("no space") << QByteArray("Bearerabc") << QByteArray();
        QTest::newRow("token alone") << QByteArray("abc") << QByteArray();
    }

    void bearer_header()
    {
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, token);
        // bearer_token takes a string_view, built here from the QByteArray's bytes and explicit
        // size.
        const auto found = PlanningService::bearer_token(
            std::string_view(header.constData(), size_t(header.size())));
        if (token.isEmpty()) {
            QVERIFY(!found.has_value());
        } else {
            QVERIFY(found.has_value());
            QCOMPARE(QByteArray(found->data(), qsizetype(found->size())), token);
        }
    }
};

QTEST_GUILESS_MAIN(TestTokenStore)
#include "test_token_store.moc"
