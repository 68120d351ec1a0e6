// SPDX-License-Identifier: GPL-3.0-or-later
// mutations_import OUTIL [--cas N] [--duree S] [--graine G] [--garder DOSSIER] [--detail] FICHIER.mdb…
// Abîme les fichiers donnés N fois (graine G : les mêmes cas à chaque fois), ou autant de fois
// que S secondes le permettent, convertit chacun par l'outil et compte les fins. Les fichiers
// qui arrêtent l'enfant ou qui font manquer son contrat à l'outil sont copiés dans DOSSIER
// (sous leur empreinte) ; code 1 s'il y a une faute.
#include "mutations.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <climits>
#include <cstdio>

using namespace kesmar::fuzz;

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    QTextStream sortie(stdout);
    if (args.isEmpty()) {
        sortie << "Usage : mutations_import OUTIL [--cas N] [--duree S] [--graine G] [--garder DOSSIER] FICHIER.mdb…" << Qt::endl;
        return 2;
    }
    const QString outil = args.takeFirst();
    int cas = -1;
    qint64 dureeMs = -1;
    quint64 graine = 1;
    QString garder;
    bool detail = false;
    QList<QByteArray> sains;
    QStringList noms;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--cas") && !args.isEmpty()) cas = args.takeFirst().toInt();
        else if (a == QLatin1String("--duree") && !args.isEmpty()) dureeMs = args.takeFirst().toLongLong() * 1000;
        else if (a == QLatin1String("--graine") && !args.isEmpty()) graine = args.takeFirst().toULongLong();
        else if (a == QLatin1String("--garder") && !args.isEmpty()) garder = args.takeFirst();
        else if (a == QLatin1String("--detail")) detail = true;
        else {
            QFile f(a);
            if (!f.open(QIODevice::ReadOnly)) {
                sortie << "Illisible : " << a << Qt::endl;
                return 2;
            }
            sains << f.readAll();
            noms << QFileInfo(a).fileName();
        }
    }
    if (sains.isEmpty()) return 2;
    // Sans durée, 100 cas par défaut ; avec une durée, autant qu'elle en laisse passer.
    if (cas < 0) cas = dureeMs < 0 ? 100 : INT_MAX;
    const QString tmp = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir racine(tmp + QStringLiteral("/kesmar-mutations-XXXXXX"));
    int nb[4] = {0, 0, 0, 0}, gardes = 0;
    QElapsedTimer t;
    t.start();
    int faits = 0;
    for (int k = 0; k < cas && (dureeMs < 0 || t.elapsed() < dureeMs); ++k, ++faits) {
        const quint64 g = graine * 1000003ull + static_cast<quint64>(k);
        const int s = static_cast<int>(g % static_cast<quint64>(sains.size()));
        QString recette;
        const QByteArray abime = Muter(sains[s], g, &recette);
        const Constat c = EprouverConversion(outil, abime, racine.path());
        ++nb[static_cast<int>(c.fin)];
        if (detail) sortie << g << " (" << recette << ") : " << static_cast<int>(c.fin) << ' ' << c.detail << Qt::endl;
        if (c.fin != Fin::EnfantArrete && c.fin != Fin::Faute) continue;
        const QString sorte = c.fin == Fin::Faute ? QStringLiteral("FAUTE") : QStringLiteral("enfant arrêté");
        sortie << sorte << " : " << noms[s] << ", graine " << g << " (" << recette << ")"
               << (c.fin == Fin::Faute ? QStringLiteral(" : ") + c.detail : QString()) << Qt::endl;
        if (!garder.isEmpty()) {
            QDir().mkpath(garder);
            const QString nom = QString::fromLatin1(QCryptographicHash::hash(abime, QCryptographicHash::Sha1).toHex().left(16)) +
                                QStringLiteral(".mdb");
            QFile f(QDir(garder).filePath(nom));
            if (!f.exists() && f.open(QIODevice::WriteOnly) && f.write(abime) == abime.size()) {
                ++gardes;
                sortie << "  gardé : " << f.fileName() << Qt::endl;
            }
        }
    }
    sortie << "mutations_import : " << faits << " cas en " << t.elapsed() / 1000.0 << " s : " << nb[0] << " convertis, " << nb[1]
           << " refusés, " << nb[2] << " enfants arrêtés, " << nb[3] << " fautes ; " << gardes << " fichiers gardés" << Qt::endl;
    return nb[3] > 0 ? 1 : 0;
}
