// SPDX-License-Identifier: GPL-3.0-or-later
// Rejoue les entrées gardées des cibles de fuzzing (corpus et cas de régression) à chaque
// passage des tests, sanitizers compris : une faute corrigée ne revient pas en silence.
#include "cibles.h"

#include <QDirIterator>
#include <QFile>
#include <QtTest>

#include <functional>

namespace {

using Cible = int (*)(const std::uint8_t *, std::size_t);

const std::pair<const char *, Cible> kCibles[] = {
    {"date", kesmar::fuzz::EprouverDate},
    {"montant", kesmar::fuzz::EprouverMontant},
    {"monnaie", kesmar::fuzz::EprouverMonnaie},
    {"import", kesmar::fuzz::EprouverImport},
};

}  // namespace

class TestRejeuFuzz : public QObject {
    Q_OBJECT
private slots:
    void entreesGardees_data();
    void entreesGardees();
};

void TestRejeuFuzz::entreesGardees_data() {
    QTest::addColumn<int>("cible");
    QTest::addColumn<QString>("fichier");
    for (int c = 0; c < int(std::size(kCibles)); ++c) {
        int n = 0;
        QStringList dossiers;
        for (const char *sorte : {"corpus", "regressions"})
            dossiers << QStringLiteral(KESMAR_ENTREES_FUZZ "/%1/%2").arg(QLatin1String(sorte), QLatin1String(kCibles[c].first));
        // L'import part des fichiers Access d'exemple.
        if (QLatin1String(kCibles[c].first) == QLatin1String("import")) dossiers << QStringLiteral(KESMAR_FIXTURES);
        for (const QString &dossier : dossiers) {
            const QString sorte = dossier == QLatin1String(KESMAR_FIXTURES) ? QStringLiteral("exemples")
                                                                            : QFileInfo(dossier).dir().dirName();
            QDirIterator it(dossier, QDir::Files);
            while (it.hasNext()) {
                const QString f = it.next();
                QTest::addRow("%s/%s/%s", kCibles[c].first, qPrintable(sorte), qPrintable(QFileInfo(f).fileName())) << c << f;
                ++n;
            }
        }
        if (n == 0) qFatal("aucune entrée gardée pour la cible %s", kCibles[c].first);
    }
}

void TestRejeuFuzz::entreesGardees() {
    QFETCH(int, cible);
    QFETCH(QString, fichier);
    QFile f(fichier);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray d = f.readAll();
    // Une propriété fausse arrête le programme (abort) avec son message.
    QCOMPARE(kCibles[cible].second(reinterpret_cast<const std::uint8_t *>(d.constData()), std::size_t(d.size())), 0);
}

QTEST_GUILESS_MAIN(TestRejeuFuzz)
#include "tst_rejeu_fuzz.moc"
