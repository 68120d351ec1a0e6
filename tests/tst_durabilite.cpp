// SPDX-License-Identifier: GPL-3.0-or-later
// Réglages de durabilité relus sur la connexion vivante de chaque porte d'entrée (la fenêtre,
// l'outil, la conversion, la création) : une transaction validée survit à une coupure de courant
// seulement avec un vrai journal sur le disque et des fsync complets.
#include "aide_tests.h"
#include "boites_notees.h"
#include "frmKesmar.h"
#include "importMdb.h"
#include "lecteurJet.h"
#include "outil.h"

#include <QFile>
#include <QtTest>

using namespace kesmar;
using namespace kesmar::test;

namespace {

// Octets 18 et 19 de l'en-tête : 1 pour un journal de retour (2 voudrait dire WAL).
QByteArray versionsEnTete(const QString &chemin) {
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(20).mid(18, 2);
}

}  // namespace

class TestDurabilite : public QObject {
    Q_OBJECT
private slots:
    void reglages_data() {
        QTest::addColumn<QString>("porte");
        QTest::newRow("fenêtre") << "fenetre";
        QTest::newRow("outil") << "outil";
        QTest::newRow("conversion") << "conversion";
        QTest::newRow("création") << "creation";
    }
    void reglages() {
        QFETCH(QString, porte);
        FichierTest f;
        f.compte(1, QStringLiteral("Compte chèques"));
        ReglagesDurabilite r;
        QString fichier = f.chemin();
        if (porte == QLatin1String("fenetre")) {
            ModBD bd(f.chemin());
            BoitesNotees boites;
            frmKesmar w(bd, boites);
            QVERIFY(w.Form_Load());
            r = LireReglagesDurabilite(bd.base());
        } else if (porte == QLatin1String("outil")) {
            auto bd = outil::OuvrirFichier(f.chemin());
            r = LireReglagesDurabilite(bd->base());
        } else if (porte == QLatin1String("conversion")) {
            fichier = f.dossier() + QStringLiteral("/Converti.db");
            const auto ancienne =
                outil::LireAncienneBase(QStringLiteral(KESMAR_FIXTURES "/Transactions.mdb"), [](std::int64_t, std::int64_t) {});
            r = outil::EcrireNouvelleBase(ancienne, fichier).reglages;
        } else {
            fichier = f.dossier() + QStringLiteral("/Neuf.db");
            CreerBase(fichier);
            Base b(fichier);
            r = LireReglagesDurabilite(b);
        }
        QCOMPARE(r.journal, QStringLiteral("delete"));
        QCOMPARE(r.synchrone, 2);  // FULL
        QCOMPARE(versionsEnTete(fichier), QByteArray("\x01\x01", 2));
    }
};

QTEST_MAIN(TestDurabilite)
#include "tst_durabilite.moc"
