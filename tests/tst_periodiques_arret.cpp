// SPDX-License-Identifier: GPL-3.0-or-later
// Un programme tué pendant qu'il écrit les opérations périodiques dues ne fait jamais de
// double : l'écrivain est tué entre deux occurrences, à des moments tirés au sort (graine
// fixe), puis relancé. Après chaque arrêt, le fichier est intact, chaque opération a
// exactement autant de transactions que d'occurrences passées, et aucune date n'en a deux.
#include "aide_tests.h"
#include "periodiques.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <map>
#include <set>

#include <signal.h>

using namespace kesmar;
using namespace kesmar::test;

class TestPeriodiquesArret : public QObject {
    Q_OBJECT
private slots:
    void jamaisDeDouble();
};

void TestPeriodiquesArret::jamaisDeDouble() {
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    const QDate ancre(2027, 1, 1);
    {
        Base b(f.chemin());
        const Rythme rythmes[] = {{Unite::Jour, 1}, {Unite::Semaine, 1}, {Unite::Mois, 1}};
        for (int r = 0; r < 3; ++r) {
            Periodique p;
            p.idCompte = 1;
            p.typeTransaction = kRetrait;
            p.montant = 10 + r;
            p.details = QStringLiteral("opération %1").arg(r);
            p.rythme = rythmes[r];
            p.ancre = ancre;
            AjouterPeriodique(b, p);
        }
    }
    QRandomGenerator alea(20270131);
    int tues = 0, entreDeux = 0, finis = 0;
    QDate jusqua = ancre.addDays(40);
    for (int essai = 1; essai <= 30; ++essai) {
        QProcess ecrivain;
        ecrivain.start(QStringLiteral(KESMAR_ECRIVAIN_PERIODIQUES), {f.chemin(), DateDuJour(jusqua)});
        QVERIFY2(ecrivain.waitForStarted(), qPrintable(ecrivain.errorString()));
        const bool tuer = alea.bounded(4) != 0;
        if (tuer) {
            // Tué après un nombre tiré au sort d'insertions annoncées, donc entre deux occurrences.
            const int apres = 1 + alea.bounded(30);
            QByteArray lu;
            while (lu.count('\n') < apres && !lu.contains("fini") && ecrivain.waitForReadyRead(10000))
                lu += ecrivain.readAllStandardOutput();
            if (!lu.contains("fini")) {
                ::kill(static_cast<pid_t>(ecrivain.processId()), SIGKILL);
                ++tues;
                if (lu.count('\n') >= 1) ++entreDeux;
            }
        }
        QVERIFY(ecrivain.waitForFinished(20000));
        QVERIFY2(ecrivain.readAllStandardError().isEmpty(), "l'écrivain a signalé un échec");
        if (ecrivain.exitStatus() == QProcess::NormalExit) {
            QCOMPARE(ecrivain.exitCode(), 0);
            ++finis;
        }

        // Réouverture (qui défait l'écriture à moitié faite), intégrité, puis l'invariant.
        Base b(f.chemin());
        Instruction ic(b, QStringLiteral("PRAGMA integrity_check"));
        QVERIFY(ic.step());
        QCOMPARE(ic.texte(0), QStringLiteral("ok"));
        std::map<QString, std::set<QString>> datesParOperation;
        Instruction t(b, QStringLiteral("SELECT DetailsTransaction, DateTransaction FROM Transactions"));
        int lignes = 0;
        while (t.step()) {
            ++lignes;
            const bool nouvelle = datesParOperation[t.texte(0)].insert(t.texte(1)).second;
            QVERIFY2(nouvelle, qPrintable(QStringLiteral("essai %1 : « %2 » écrite deux fois le %3")
                                              .arg(essai).arg(t.texte(0), t.texte(1))));
        }
        int attendues = 0;
        for (const Periodique &p : LirePeriodiques(b)) {
            QCOMPARE(qsizetype(datesParOperation[p.details].size()), qsizetype(p.passees));
            for (std::int64_t k = 0; k < p.passees; ++k)
                QVERIFY(datesParOperation[p.details].count(DateDuJour(p.Occurrence(k))));
            attendues += static_cast<int>(p.passees);
        }
        QCOMPARE(lignes, attendues);
        // Une écriture finie : la date avance, la passe suivante a du neuf à écrire. Tuée : la
        // suivante reprend le même travail.
        if (ecrivain.exitStatus() == QProcess::NormalExit) jusqua = jusqua.addDays(10 + alea.bounded(30));
    }
    // La dernière passe, sans arrêt : tout ce qui est dû est là, une fois.
    QProcess fin;
    fin.start(QStringLiteral(KESMAR_ECRIVAIN_PERIODIQUES), {f.chemin(), DateDuJour(jusqua)});
    QVERIFY(fin.waitForFinished(20000));
    QCOMPARE(fin.exitCode(), 0);
    Base b(f.chemin());
    std::vector<Periodique> liste;
    for (Periodique p : LirePeriodiques(b)) {
        p.passees = 0;
        liste.push_back(p);
    }
    QCOMPARE(f.nbLignes(), int(CalculerDues(liste, jusqua).size()));
    QVERIFY(LireDues(b, jusqua).empty());
    qInfo().noquote() << QStringLiteral("%1 arrêts brutaux (%2 entre deux occurrences), %3 écritures finies ; "
                                        "%4 transactions, aucune en double")
                             .arg(tues)
                             .arg(entreDeux)
                             .arg(finis)
                             .arg(f.nbLignes());
    QVERIFY(entreDeux >= 12);
}

QTEST_GUILESS_MAIN(TestPeriodiquesArret)
#include "tst_periodiques_arret.moc"
