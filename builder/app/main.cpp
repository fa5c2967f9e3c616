#include "application.h"
#include "tform1.h"
#include "window_services.h"

#include <QFile>

int main(int argc, char *argv[])
{
    harpwell::Application application(argc, argv);
    harpwell::Application::setApplicationName(QStringLiteral("HarpwellBuilder"));
    harpwell::QtWindowServices services;
    application.setServices(&services);

    harpwell::TForm1 form(services, QFile::encodeName(harpwell::Application::applicationFilePath()).toStdString());
    form.show();
    return harpwell::Application::exec();
}
