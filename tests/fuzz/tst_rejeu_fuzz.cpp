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

// Nom de la cible, fonction, et les fichiers d'exemple du dépôt qui lui servent aussi d'entrées.
struct CibleRejouee {
    const char *nom;
    Cible fonction;
    const char *exemples = nullptr;  // sous-dossier des fixtures
    const char *filtre = "*";
};

const CibleRejouee kCibles[] = {
    {"date", kesmar::fuzz::EprouverDate},
    {"montant", kesmar::fuzz::EprouverMontant},
    {"monnaie", kesmar::fuzz::EprouverMonnaie},
    {"import", kesmar::fuzz::EprouverImport, "."},
    {"ofx", kesmar::fuzz::EprouverOfx, "releves", "*.ofx"},
    {"qif", kesmar::fuzz::EprouverQif, "releves", "*.qif"},
    {"csv", kesmar::fuzz::EprouverCsv, "releves", "*.csv"},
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
            dossiers << QStringLiteral(KESMAR_ENTREES_FUZZ "/%1/%2").arg(QLatin1String(sorte), QLatin1String(kCibles[c].nom));
        // L'import part des fichiers Access d'exemple, les lecteurs de relevés des relevés d'exemple.
        const QString exemples = kCibles[c].exemples
                                     ? QDir::cleanPath(QStringLiteral(KESMAR_FIXTURES "/") + QLatin1String(kCibles[c].exemples))
                                     : QString();
        if (!exemples.isEmpty()) dossiers << exemples;
        for (const QString &dossier : dossiers) {
            const bool exemple = dossier == exemples;
            const QString sorte = exemple ? QStringLiteral("exemples") : QFileInfo(dossier).dir().dirName();
            QDirIterator it(dossier, {QLatin1String(exemple ? kCibles[c].filtre : "*")}, QDir::Files);
            while (it.hasNext()) {
                const QString f = it.next();
                QTest::addRow("%s/%s/%s", kCibles[c].nom, qPrintable(sorte), qPrintable(QFileInfo(f).fileName())) << c << f;
                ++n;
            }
        }
        if (n == 0) qFatal("aucune entrée gardée pour la cible %s", kCibles[c].nom);
    }
}

void TestRejeuFuzz::entreesGardees() {
    QFETCH(int, cible);
    QFETCH(QString, fichier);
    QFile f(fichier);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray d = f.readAll();
    // Une propriété fausse arrête le programme (abort) avec son message.
    QCOMPARE(kCibles[cible].fonction(reinterpret_cast<const std::uint8_t *>(d.constData()), std::size_t(d.size())), 0);
}

QTEST_GUILESS_MAIN(TestRejeuFuzz)
#include "tst_rejeu_fuzz.moc"
