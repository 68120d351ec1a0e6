// SPDX-License-Identifier: GPL-3.0-or-later
// Le protocole de mesure des propositions de catégories sur deux années étiquetées de
// tests/donnees (deux personnes, deux villes, des banques aux libellés différents) : le nôtre face
// aux deux références, sur le même partage (80 % anciens, 20 % récents). La seconde année n'a
// servi à régler rien : elle dit si le proposeur tient ailleurs que sur la première. Les chiffres
// sont écrits dans la sortie de l'essai (bench/RESULTATS.md les reprend).
#include "protocole_categories.h"

#include <QSet>
#include <QtTest>

using namespace kesmar;
using namespace kesmar::protocole;

namespace {

QString chiffres(const QString &nom, const Mesure &r) {
    return QStringLiteral("%1 : top-1 %2 ; au seuil : précision %3, couverture %4 (%5 lignes)")
        .arg(nom)
        .arg(r.top1, 0, 'f', 3)
        .arg(r.precision, 0, 'f', 3)
        .arg(r.couverture, 0, 'f', 3)
        .arg(r.n);
}

std::vector<LigneEtiquetee> registre(const char *nom) {
    return LireRegistreEtiquete(QStringLiteral(KESMAR_FIXTURES "/") + QString::fromLatin1(nom));
}

void registres() {
    QTest::addColumn<QString>("fichier");
    QTest::newRow("paris 2026") << QStringLiteral("annee-etiquetee.csv");
    QTest::newRow("lyon 2025") << QStringLiteral("annee-lyon.csv");
}

std::vector<LigneEtiquetee> registreDeLaLigne() {
    QFETCH(QString, fichier);
    return registre(fichier.toLatin1().constData());
}

}  // namespace

class TestProtocoleCategories : public QObject {
    Q_OBJECT
private slots:
    void registreCommeUneVraieAnnee_data() { registres(); }
    void registreCommeUneVraieAnnee();
    void seuilChoisiSurLApprentissage_data() { registres(); }
    void seuilChoisiSurLApprentissage();
    void objectifsEtReferences_data();
    void objectifsEtReferences();
};

void TestProtocoleCategories::registreCommeUneVraieAnnee() {
    const auto lignes = registreDeLaLigne();
    QVERIFY(lignes.size() >= 300);
    QSet<QString> categories;
    for (const auto &l : lignes) categories.insert(l.categorie);
    QVERIFY(categories.size() >= 12);
    // Au moins un quart des lignes proposées viennent de marchands vus une seule fois.
    QVERIFY2(PartVusUneFois(lignes) >= 0.25, qPrintable(QString::number(PartVusUneFois(lignes))));
}

void TestProtocoleCategories::seuilChoisiSurLApprentissage() {
    // Le seuil fixe du programme tient sa précision sur la validation faite dans la part
    // d'apprentissage, sans voir les lignes mesurées.
    const auto lignes = registreDeLaLigne();
    for (double s : {0.5, 0.6, 0.7, 0.75, 0.8, 0.85, 0.9, 0.95})
        qInfo().noquote() << QStringLiteral("validation, seuil %1 : ").arg(s)
                          << chiffres(QStringLiteral("kesmar"), ValiderSurApprentissage<ProposeurKesmar>(lignes, s));
    const Mesure v = ValiderSurApprentissage<ProposeurKesmar>(lignes, kSeuilConfiance);
    QVERIFY2(v.precision >= 0.95, qPrintable(chiffres(QStringLiteral("validation"), v)));
}

void TestProtocoleCategories::objectifsEtReferences_data() {
    QTest::addColumn<QString>("fichier");
    // Les lignes dont kesmar peut être derrière le vote à couverture égale : sur l'année de Paris,
    // à 70 et 75 %, deux achats chez Picard classés ailleurs qu'à l'habitude passent juste devant
    // des marchands nouveaux ; une ligne de l'un ou de l'autre côté du rang décide (voir
    // bench/RESULTATS.md). Sur l'année de Lyon, aucune.
    QTest::addColumn<int>("retard");
    QTest::newRow("paris 2026") << QStringLiteral("annee-etiquetee.csv") << 1;
    QTest::newRow("lyon 2025") << QStringLiteral("annee-lyon.csv") << 0;
}

void TestProtocoleCategories::objectifsEtReferences() {
    QFETCH(int, retard);
    const auto lignes = registreDeLaLigne();
    const Mesure nous = MesurerProtocole<ProposeurKesmar>(lignes);
    const Mesure exact = MesurerProtocole<ProposeurExact>(lignes);
    const Mesure bayes = MesurerProtocole<ProposeurBayes>(lignes);
    qInfo().noquote() << chiffres(QStringLiteral("kesmar"), nous);
    qInfo().noquote() << chiffres(QStringLiteral("détails exacts"), exact);
    qInfo().noquote() << chiffres(QStringLiteral("vote bayésien"), bayes);
    for (int c = 5; c <= 20; ++c) {
        const double couverture = c / 20.0;
        qInfo().noquote() << QStringLiteral("couverture %1 : précision kesmar %2, détails exacts %3, vote bayésien %4")
                                 .arg(couverture, 0, 'f', 2)
                                 .arg(nous.precisionA(couverture), 0, 'f', 3)
                                 .arg(exact.precisionA(couverture), 0, 'f', 3)
                                 .arg(bayes.precisionA(couverture), 0, 'f', 3);
    }
    QVERIFY(nous.top1 >= 0.80);
    QVERIFY(nous.precision >= 0.95);
    QVERIFY(nous.couverture >= 0.5);
    QVERIFY(nous.top1 > exact.top1 && nous.top1 > bayes.top1);
    QVERIFY(nous.precisionA(exact.couverture) >= exact.precision);
    // À couverture égale (les lignes les plus confiantes de chacun) : jamais derrière la
    // correspondance exacte ; derrière le vote de « retard » lignes au plus ; devant lui dès 80 %.
    for (int c = 5; c <= 20; ++c) {
        const double couverture = c / 20.0;
        const double permis = retard / std::ceil(couverture * nous.n - 1e-9);
        const QByteArray ou = QByteArray::number(couverture);
        QVERIFY2(nous.precisionA(couverture) >= exact.precisionA(couverture), ou.constData());
        QVERIFY2(nous.precisionA(couverture) >= bayes.precisionA(couverture) - permis - 1e-9, ou.constData());
        if (c >= 16) QVERIFY2(nous.precisionA(couverture) > bayes.precisionA(couverture), ou.constData());
    }
}

QTEST_APPLESS_MAIN(TestProtocoleCategories)
#include "tst_protocole_categories.moc"
