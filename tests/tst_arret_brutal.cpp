// SPDX-License-Identifier: GPL-3.0-or-later
// Un programme tué au milieu de ses écritures ne perd rien : un écrivain ajoute des
// transactions en boucle et annonce chaque clé validée ; il est tué par SIGKILL à des
// moments tirés au sort (graine fixe). Après chaque arrêt, le fichier rouvert est intact
// et garde toutes les transactions annoncées.
#include "aide_tests.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>

#include <map>

#include <signal.h>

using namespace kesmar;
using namespace kesmar::test;

class TestArretBrutal : public QObject {
    Q_OBJECT
private slots:
    void rienDePerdu();
};

void TestArretBrutal::rienDePerdu() {
    constexpr int kArrets = 60;
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    QRandomGenerator alea(20240315);

    std::map<qint64, qint64> annonces;  // clé → numéro de l'ajout, tels que l'écrivain les a écrits
    std::map<qint64, qint64> connus;    // tout ce que le fichier a gardé jusqu'ici
    qint64 prochain = 1;
    int pendantEcriture = 0, avecAjouts = 0;

    for (int arret = 1; arret <= kArrets; ++arret) {
        QProcess ecrivain;
        ecrivain.start(QStringLiteral(KESMAR_ECRIVAIN), {f.chemin(), QString::number(prochain)});
        QVERIFY2(ecrivain.waitForStarted(), qPrintable(ecrivain.errorString()));
        // Le plus souvent en pleine série d'ajouts ; parfois dès le lancement.
        if (alea.bounded(8) != 0) {
            QVERIFY2(ecrivain.waitForReadyRead(10000), ecrivain.readAllStandardError().constData());
            QThread::usleep(alea.bounded(30000));
        } else {
            QThread::usleep(alea.bounded(3000));
        }
        ::kill(static_cast<pid_t>(ecrivain.processId()), SIGKILL);
        QVERIFY(ecrivain.waitForFinished(10000));
        QCOMPARE(ecrivain.exitStatus(), QProcess::CrashExit);
        QVERIFY2(ecrivain.readAllStandardError().isEmpty(), "l'écrivain a signalé un échec");

        // Les lignes entières seulement : une ligne coupée n'a pas été annoncée.
        const QByteArray sortie = ecrivain.readAllStandardOutput();
        int nouvelles = 0;
        for (const QByteArray &ligne : sortie.left(sortie.lastIndexOf('\n') + 1).split('\n')) {
            if (ligne.isEmpty()) continue;
            const QList<QByteArray> champs = ligne.split(' ');
            QCOMPARE(champs.size(), 2);
            annonces[champs[0].toLongLong()] = champs[1].toLongLong();
            ++nouvelles;
        }
        if (nouvelles > 0) ++avecAjouts;
        if (QFile::exists(f.chemin() + QStringLiteral("-journal"))) ++pendantEcriture;

        // Réouverture (qui défait une transaction à moitié faite) puis contrôle d'intégrité.
        Base b(f.chemin());
        Instruction ic(b, QStringLiteral("PRAGMA integrity_check"));
        QVERIFY(ic.step());
        QCOMPARE(ic.texte(0), QStringLiteral("ok"));
        std::map<qint64, qint64> presents;
        Instruction lignes(b, QStringLiteral("SELECT IndexTransaction, DetailsTransaction, MontantTransaction "
                                             "FROM Transactions"));
        while (lignes.step()) {
            const qint64 numero = lignes.texte(1).section(u' ', 1).toLongLong();
            QCOMPARE(lignes.texte(1), QStringLiteral("clé %1").arg(numero));
            QCOMPARE(lignes.reel(2), double(numero));
            presents[lignes.entier(0)] = numero;
        }
        for (const auto &[cle, numero] : annonces) {
            const auto p = presents.find(cle);
            QVERIFY2(p != presents.end(), qPrintable(QStringLiteral("arrêt %1 : la clé annoncée %2 est perdue").arg(arret).arg(cle)));
            QCOMPARE(p->second, numero);
        }
        for (const auto &[cle, numero] : connus) QVERIFY2(presents.count(cle), "une ligne déjà gardée a disparu");
        // Au plus une ligne de plus que les annonces : validée, mais tuée avant de l'écrire.
        int enPlus = 0;
        for (const auto &[cle, numero] : presents)
            if (!annonces.count(cle) && !connus.count(cle)) ++enPlus;
        QVERIFY2(enPlus <= 1, qPrintable(QStringLiteral("arrêt %1 : %2 lignes non annoncées").arg(arret).arg(enPlus)));
        connus = presents;
        for (const auto &[cle, numero] : presents) prochain = std::max(prochain, numero + 1);
    }
    qInfo().noquote() << QStringLiteral("%1 arrêts brutaux survécus (%2 pendant une écriture, journal présent ; "
                                        "%3 après au moins un ajout) ; %4 transactions gardées, aucune perdue")
                             .arg(kArrets)
                             .arg(pendantEcriture)
                             .arg(avecAjouts)
                             .arg(connus.size());
    QVERIFY(avecAjouts > kArrets / 2);
    // Les arrêts doivent tomber pendant des écritures sur le disque (un journal chaud laissé
    // derrière) : sans cela l'essai ne prouverait rien, par exemple avec un journal en mémoire.
    QVERIFY2(pendantEcriture >= kArrets / 4,
             qPrintable(QStringLiteral("seulement %1 arrêts pendant une écriture").arg(pendantEcriture)));
}

QTEST_GUILESS_MAIN(TestArretBrutal)
#include "tst_arret_brutal.moc"
