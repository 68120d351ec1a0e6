// SPDX-License-Identifier: GPL-3.0-or-later
#include "isolement.h"

#include "echange.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace kesmar::releves {

QString OutilLecteur(const QString &dossierProgramme) {
    const QDir dossier(dossierProgramme);
    for (const QString &candidat : {dossier.filePath(QStringLiteral("kesmar-base")),
                                    dossier.filePath(QStringLiteral("../base/kesmar-base"))}) {
        const QFileInfo fi(candidat);
        if (fi.isFile() && fi.isExecutable()) return fi.canonicalFilePath();
    }
    return QStandardPaths::findExecutable(QStringLiteral("kesmar-base"));
}

Releve LireReleveIsole(const QString &outil, const QString &chemin, const Options &options) {
    if (outil.isEmpty() || !QFileInfo(outil).isExecutable())
        throw ErreurReleve(QStringLiteral("le lecteur de relevés « kesmar-base » est introuvable à côté du programme"));
    QProcess enfant;
    enfant.setProcessChannelMode(QProcess::SeparateChannels);
    enfant.start(outil, {QStringLiteral("--lire-releve"), QFileInfo(chemin).absoluteFilePath(), EncoderOptions(options)});
    if (!enfant.waitForStarted(10000))
        throw ErreurReleve(QStringLiteral("le lecteur de relevés n'a pas pu être lancé"));
    enfant.closeWriteChannel();
    // Sans nouvelles de l'enfant pendant 30 s, il est arrêté.
    QByteArray reponse;
    while (enfant.state() != QProcess::NotRunning) {
        if (!enfant.waitForReadyRead(30000) && enfant.state() != QProcess::NotRunning) {
            enfant.kill();
            enfant.waitForFinished();
            throw ErreurReleve(QStringLiteral("le lecteur de relevés ne répond plus ; il a été arrêté"));
        }
        reponse += enfant.readAllStandardOutput();
    }
    enfant.waitForFinished();
    reponse += enfant.readAllStandardOutput();
    if (enfant.exitStatus() != QProcess::NormalExit || enfant.exitCode() != 0)
        throw ErreurReleve(QStringLiteral("le lecteur de relevés s'est arrêté en lisant ce fichier, qui est peut-être "
                                          "endommagé"));
    try {
        return DecoderReponse(reponse);
    } catch (const ReponseIllisible &) {
        throw ErreurReleve(QStringLiteral("la réponse du lecteur de relevés est incomplète ou mal formée"));
    }
}

}  // namespace kesmar::releves
