// SPDX-License-Identifier: GPL-3.0-or-later
// Chiffres des graphiques, comparés à ceux faits à la main sur un petit fichier : mois sans
// ligne, catégorie Null (et 0), date impossible ou Null, compte et catégorie disparus, type
// inconnu. Le dernier point du solde, plus les lignes écartées, redonne les totaux du panneau.
#include "aide_graphiques.h"
#include "aide_tests.h"
#include "graphiques.h"

#include <QtTest>

using namespace kesmar;
using namespace kesmar::test;

namespace {

// Le même fichier fait par un autre programme : DateTransaction déclarée DATE (affinité
// numérique), où un intervalle de textes ne retrouve plus une année.
class FichierAutre {
public:
    FichierAutre() : chemin_(dossier_.filePath(QStringLiteral("autre.db"))) {
        Base b(chemin_, true);
        b.executer(QStringLiteral(
            "CREATE TABLE Compte (id INTEGER PRIMARY KEY, nom TEXT);"
            "CREATE TABLE Categorie (id INTEGER PRIMARY KEY, nom TEXT);"
            "CREATE TABLE Transactions (IndexTransaction INTEGER PRIMARY KEY, DateTransaction DATE, "
            "DetailsTransaction TEXT, TypeTransaction TEXT, MontantTransaction REAL, idCompte INTEGER, "
            "idCategorie INTEGER);"));
        b.enregistrerFonctions();
        RemplirGraphiques(b);
    }
    const QString &chemin() const { return chemin_; }

private:
    QTemporaryDir dossier_;
    QString chemin_;
};

struct Montage {
    FichierTest f;
    FichierAutre autre;
    ModBD bd{f.chemin()};
    std::unique_ptr<Base> baseAutre;
    explicit Montage(bool fichierAutre = false) {
        {
            Base b(f.chemin());
            b.enregistrerFonctions();
            RemplirGraphiques(b);
        }
        if (fichierAutre) bd.cheminBase = autre.chemin();
        QVERIFY(bd.OuvrirBase());
    }
};

using Attendus = QList<std::pair<QString, qint64>>;  // « AAAA-MM » → solde en fin de mois

QString mois(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM")); }

}  // namespace

Q_DECLARE_METATYPE(CompteGraphique)

class TestGraphiques : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }

    void soldeMensuel_data();
    void soldeMensuel();
    void soldeRejointLePanneau_data();
    void soldeRejointLePanneau();
    void parMois_data();
    void parMois();
    void parCategorie_data();
    void parCategorie();
    void sansLesIndexDesGraphiques();
    void sommeTropGrande_data();
    void sommeTropGrande();
    void texteMontant_data();
    void texteMontant();
};

void TestGraphiques::soldeMensuel_data() {
    QTest::addColumn<CompteGraphique>("compte");
    QTest::addColumn<Attendus>("points");
    QTest::addColumn<qint64>("nbEcartees");
    QTest::addColumn<qint64>("sommeEcartees");
    QTest::newRow("tous les comptes, disparus compris")
        << CompteGraphique() << Attendus{{"2023-11", 10000000}, {"2023-12", 10000000}, {"2024-01", 26552450},
                                         {"2024-02", 26552450}, {"2024-03", 25551450}, {"2024-04", 25551450},
                                         {"2024-05", 25301450}}
        << qint64(2) << qint64(-920000);
    QTest::newRow("un compte")
        << CompteGraphique(1) << Attendus{{"2023-11", 10000000}, {"2023-12", 10000000}, {"2024-01", 26552450},
                                          {"2024-02", 26552450}, {"2024-03", 26552450}, {"2024-04", 26552450},
                                          {"2024-05", 26352450}}
        << qint64(2) << qint64(-920000);
    QTest::newRow("un seul mois puis la catégorie 0")
        << CompteGraphique(2) << Attendus{{"2024-03", -1201000}, {"2024-04", -1201000}, {"2024-05", -1251000}}
        << qint64(0) << qint64(0);
    QTest::newRow("compte sans transaction") << CompteGraphique(3) << Attendus{} << qint64(0) << qint64(0);
    QTest::newRow("compte disparu") << CompteGraphique(9) << Attendus{{"2024-03", 200000}} << qint64(0) << qint64(0);
}

void TestGraphiques::soldeMensuel() {
    QFETCH(CompteGraphique, compte);
    QFETCH(Attendus, points);
    QFETCH(qint64, nbEcartees);
    QFETCH(qint64, sommeEcartees);
    for (const bool autre : {false, true}) {
        Montage m(autre);
        const SoldeMensuel s = LireSoldeMensuel(m.bd.base(), compte);
        Attendus lus;
        for (const PointSolde &p : s.points) {
            QCOMPARE(p.finDeMois.addDays(1).day(), 1);  // dernier jour du mois
            lus.append({mois(p.finDeMois), p.solde});
        }
        QCOMPARE(lus, points);
        QCOMPARE(s.ecartees.nb, nbEcartees);
        QCOMPARE(s.ecartees.somme, sommeEcartees);
    }
}

void TestGraphiques::soldeRejointLePanneau_data() {
    QTest::addColumn<int>("idCompte");  // 0 : tous les comptes
    QTest::newRow("Total des comptes") << 0;
    QTest::newRow("Total restant, compte aux lignes écartées") << 1;
    QTest::newRow("Total restant, catégorie 0") << 2;
    QTest::newRow("Total restant, compte vide") << 3;
}

void TestGraphiques::soldeRejointLePanneau() {
    QFETCH(int, idCompte);
    Montage m;
    const SoldeMensuel s = LireSoldeMensuel(m.bd.base(), idCompte ? CompteGraphique(idCompte) : CompteGraphique());
    const std::int64_t dernier = s.points.empty() ? 0 : s.points.back().solde;
    const Totaux t = m.bd.LireTotaux(idCompte);
    const Monnaie attendu = idCompte ? t.totalRestant : VersMonnaie(t.totalDesComptes);
    QCOMPARE(dernier + s.ecartees.somme, attendu.dixMilliemes);
}

void TestGraphiques::parMois_data() {
    QTest::addColumn<int>("annee");
    QTest::addColumn<CompteGraphique>("compte");
    // Douze triplets dépôts, retraits, lignes.
    QTest::addColumn<QList<qint64>>("mois");
    QTest::addColumn<qint64>("nbEcartees");
    QTest::addColumn<qint64>("sommeEcartees");
    QTest::addColumn<bool>("vide");
    QList<qint64> tous(36, 0), cheques(36, 0), vide(36, 0), annee2023(36, 0);
    tous[0] = 25005000, tous[1] = 8452550, tous[2] = 3;         // janvier
    tous[6] = 500000, tous[7] = 1501000, tous[8] = 3;           // mars
    tous[11] = 1;                                               // avril : le virement
    tous[13] = 250000, tous[14] = 2;                            // mai
    cheques[0] = 25005000, cheques[1] = 8452550, cheques[2] = 3;
    cheques[11] = 1;
    cheques[13] = 200000, cheques[14] = 1;
    annee2023[30] = 10000000, annee2023[32] = 1;                // novembre
    QTest::newRow("2024, tous les comptes") << 2024 << CompteGraphique() << tous << qint64(1) << qint64(-990000) << false;
    QTest::newRow("2024, un compte") << 2024 << CompteGraphique(1) << cheques << qint64(1) << qint64(-990000) << false;
    QTest::newRow("2023, un seul mois") << 2023 << CompteGraphique() << annee2023 << qint64(0) << qint64(0) << false;
    QTest::newRow("année sans ligne") << 2022 << CompteGraphique() << vide << qint64(0) << qint64(0) << true;
    QTest::newRow("compte sans ligne cette année") << 2023 << CompteGraphique(2) << vide << qint64(0) << qint64(0)
                                                   << true;
    QTest::newRow("année impossible") << 0 << CompteGraphique() << vide << qint64(0) << qint64(0) << true;
}

void TestGraphiques::parMois() {
    QFETCH(int, annee);
    QFETCH(CompteGraphique, compte);
    QFETCH(QList<qint64>, mois);
    QFETCH(qint64, nbEcartees);
    QFETCH(qint64, sommeEcartees);
    QFETCH(bool, vide);
    for (const bool autre : {false, true}) {
        Montage m(autre);
        const AnneeParMois a = LireAnneeParMois(m.bd.base(), annee, compte);
        QList<qint64> lus;
        for (const ChiffresMois &c : a.mois) lus << c.depots << c.retraits << c.nb;
        QCOMPARE(lus, mois);
        QCOMPARE(a.ecartees.nb, nbEcartees);
        QCOMPARE(a.ecartees.somme, sommeEcartees);
        QCOMPARE(a.vide(), vide);
    }
}

void TestGraphiques::parCategorie_data() {
    QTest::addColumn<int>("annee");
    QTest::addColumn<CompteGraphique>("compte");
    QTest::addColumn<QStringList>("noms");
    QTest::addColumn<QList<qint64>>("retraits");  // paires somme, lignes
    QTest::addColumn<qint64>("nbEcartees");
    QTest::newRow("2024, tous les comptes : la plus grande d'abord")
        << 2024 << CompteGraphique()
        << QStringList{"Loyer", "Épicerie", "(catégorie n° 3 absente)", "(sans catégorie)"}
        << QList<qint64>{8000000, 1, 1653550, 2, 300000, 1, 250000, 2} << qint64(1);
    QTest::newRow("2024, un compte") << 2024 << CompteGraphique(1) << QStringList{"Loyer", "Épicerie", "(sans catégorie)"}
                                     << QList<qint64>{8000000, 1, 452550, 1, 200000, 1} << qint64(1);
    QTest::newRow("Null et 0 ne font qu'une") << 2024 << CompteGraphique(2)
                                               << QStringList{"Épicerie", "(sans catégorie)"}
                                               << QList<qint64>{1201000, 1, 50000, 1} << qint64(0);
    QTest::newRow("année sans retrait") << 2023 << CompteGraphique() << QStringList{} << QList<qint64>{} << qint64(0);
}

void TestGraphiques::parCategorie() {
    QFETCH(int, annee);
    QFETCH(CompteGraphique, compte);
    QFETCH(QStringList, noms);
    QFETCH(QList<qint64>, retraits);
    QFETCH(qint64, nbEcartees);
    for (const bool autre : {false, true}) {
        Montage m(autre);
        const RetraitsParCategorie r = LireRetraitsParCategorie(m.bd.base(), annee, compte);
        QStringList nomsLus;
        QList<qint64> lus;
        std::int64_t total = 0;
        double parts = 0;
        for (const PartCategorie &p : r.categories) {
            nomsLus << p.nom;
            lus << p.retraits << p.nb;
            total += p.retraits;
            parts += p.part;
        }
        QCOMPARE(nomsLus, noms);
        QCOMPARE(lus, retraits);
        QCOMPARE(r.total, total);
        if (!r.categories.empty()) {
            QVERIFY(qAbs(parts - 1.0) < 1e-12);
            QCOMPARE(r.categories[0].part, double(r.categories[0].retraits) / double(total));
        }
        QCOMPARE(r.ecartees.nb, nbEcartees);
        QCOMPARE(r.ecartees.somme, nbEcartees ? -990000 : 0);
    }
}

void TestGraphiques::sansLesIndexDesGraphiques() {
    // Un fichier d'avant les graphiques : mêmes chiffres, plus lentement, et le fichier reste
    // tel quel (seul kesmar-base verifier --reparer ajoute les index).
    Montage m;
    const SoldeMensuel avec = LireSoldeMensuel(m.bd.base(), {});
    m.f.sql(QStringLiteral("DROP INDEX idx_transactions_graphiques; DROP INDEX idx_transactions_compte_graphiques"));
    QFile fichier(m.f.chemin());
    QVERIFY(fichier.open(QIODevice::ReadOnly));
    const QByteArray avant = fichier.readAll();
    fichier.close();
    ModBD bd(m.f.chemin());
    QVERIFY(bd.OuvrirBase());
    const SoldeMensuel sans = LireSoldeMensuel(bd.base(), {});
    QCOMPARE(sans.points.size(), avec.points.size());
    QCOMPARE(sans.points.back().solde, avec.points.back().solde);
    QCOMPARE(LireAnneeParMois(bd.base(), 2024, 1).mois[0].retraits, qint64(8452550));
    QCOMPARE(LireRetraitsParCategorie(bd.base(), 2024, {}).categories.size(), std::size_t(4));
    bd.FermerBase();
    QVERIFY(fichier.open(QIODevice::ReadOnly));
    QVERIFY(fichier.readAll() == avant);
}

void TestGraphiques::sommeTropGrande_data() {
    QTest::addColumn<QString>("dates");
    QTest::addColumn<bool>("moisLeve");
    // Deux montants qui tiennent chacun en dix-millièmes, mais pas leur somme.
    QTest::newRow("le même jour : la somme de SQLite") << QStringLiteral("('2024-01-01'), ('2024-01-01')") << true;
    // Deux mois : chacun tient, le solde cumulé non.
    QTest::newRow("deux mois : le cumul du solde") << QStringLiteral("('2024-01-01'), ('2024-02-01')") << false;
}

void TestGraphiques::sommeTropGrande() {
    QFETCH(QString, dates);
    QFETCH(bool, moisLeve);
    FichierTest f;
    f.compte(1, QStringLiteral("Chèques"));
    f.sql(QStringLiteral("INSERT INTO Transactions (DateTransaction) VALUES %1; UPDATE Transactions SET "
                         "TypeTransaction = 'Dépôt', MontantTransaction = 9.0e14, idCompte = 1")
              .arg(dates));
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    // Une erreur, jamais un solde faux.
    QVERIFY_THROWS_EXCEPTION(ErreurBD, LireSoldeMensuel(bd.base(), {}));
    if (moisLeve) {
        QVERIFY_THROWS_EXCEPTION(ErreurBD, LireAnneeParMois(bd.base(), 2024, {}));
    } else {
        const AnneeParMois a = LireAnneeParMois(bd.base(), 2024, {});
        QCOMPARE(a.mois[1].depots, qint64(9000000000000000000));
    }
}

void TestGraphiques::texteMontant_data() {
    QTest::addColumn<qint64>("dixMilliemes");
    QTest::addColumn<QString>("texte");
    const QString milliers = QLocale().groupSeparator();
    QTest::newRow("zéro") << qint64(0) << QStringLiteral("0,00\u00a0$");
    QTest::newRow("centimes") << qint64(12345000) << QStringLiteral("1") + milliers + QStringLiteral("234,50\u00a0$");
    QTest::newRow("quatre décimales") << qint64(12345) << QStringLiteral("1,2345\u00a0$");
    QTest::newRow("trois décimales") << qint64(12340) << QStringLiteral("1,234\u00a0$");
    QTest::newRow("négatif") << qint64(-5) << QStringLiteral("-0,0005\u00a0$");
    QTest::newRow("le plus petit") << std::numeric_limits<qint64>::min()
                                   << QStringLiteral("-922_337_203_685_477,5808\u00a0$").replace(u'_', milliers);
}

void TestGraphiques::texteMontant() {
    QFETCH(qint64, dixMilliemes);
    QFETCH(QString, texte);
    QCOMPARE(TexteMontantGraphique(dixMilliemes), texte);
}

QTEST_GUILESS_MAIN(TestGraphiques)
#include "tst_graphiques.moc"
